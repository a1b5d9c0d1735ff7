// The dates that the end-to-end tests give their files, on every system.
#include <ctime>
#include <string>

#include "e2e/scratch_dir.h"

namespace tidewell::testing {
namespace {

// Holds for 0 to 99 only: 7 gives "07".
std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) +
         static_cast<char>('0' + value % 10);
}

}  // namespace

time_t NoonDaysAgo(int days_ago) {
  const time_t now = time(nullptr);
  struct tm parts = *std::localtime(&now);
  // May fall to zero or below; mktime carries it into earlier months.
  parts.tm_mday -= days_ago;
  parts.tm_hour = 12;
  parts.tm_min = 0;
  parts.tm_sec = 0;
  // Lets mktime work out daylight saving for that day; today's flag could shift noon by an hour.
  parts.tm_isdst = -1;
  return mktime(&parts);
}

std::string ListedDate(time_t when) {
  const struct tm parts = *std::localtime(&when);
  const int year = parts.tm_year + 1900;
  // 1999 is written "99", 2000 in full.
  return TwoDigits(parts.tm_mon + 1) + "-" + TwoDigits(parts.tm_mday) + "-" +
         (year < 2000 ? TwoDigits(year - 1900) : std::to_string(year));
}

}  // namespace tidewell::testing
