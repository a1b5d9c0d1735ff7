// Any text either converts to a day number of a real date that converts back
// the same way, or leaves the day number alone with a failure status.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "calendar/day_numbers.h"

namespace {

// Civil date of a count of days from 1 January 1980, by walking years and
// months: slow, plain, and unlike the conversion under test.
void CivilDate(int days, int& year, int& month, int& day) {
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  year = 1980;
  while (days < 0) days += leap(--year) ? 366 : 365;
  while (days >= (leap(year) ? 366 : 365)) days -= leap(year++) ? 366 : 365;
  static const int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  month = 1;
  for (;;) {
    const int length = kLengths[month - 1] + (month == 2 && leap(year) ? 1 : 0);
    if (days < length) break;
    days -= length;
    ++month;
  }
  day = days + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewell;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr DayNumber kSentinel = 12345;
  DayNumber day_number = kSentinel;
  int16_t status = 99;
  DateTextToDayNumber(text, day_number, status);

  if (size != 8 && size != 10) {
    if (status != -2 || day_number != kSentinel) std::abort();
    return 0;
  }
  if (status == -1) {
    if (day_number != kSentinel) std::abort();
    return 0;
  }
  if (status < 0 || status > 6) std::abort();
  if ((day_number + 2 + 7 * 5000) % 7 != status) std::abort();

  int year = 0, month = 0, day = 0;
  CivilDate(day_number, year, month, day);
  // The two-digit conversion does not check for digits, so a short form can
  // name a year past 1999 ("\xC8\xE6" converts to 166: 2066).
  if (year < 1890 || year > 2069) std::abort();

  // The date, written out in full, converts to the same day number.
  char again[16];
  std::snprintf(again, sizeof again, "%02d-%02d-%04d", month, day, year);
  DayNumber round_trip = kSentinel;
  DateTextToDayNumber(std::string_view(again, 10), round_trip, status);
  if (round_trip != day_number) std::abort();

  // A text of digits in the date places names exactly that date.
  bool digits = true;
  for (size_t i = 0; i < size; ++i) {
    if (i == 2 || i == 5) continue;
    digits = digits && text[i] >= '0' && text[i] <= '9';
  }
  if (digits) {
    if (size == 8 && (year < 1900 || year > 1999)) std::abort();
    const std::string_view written(again, 10);
    const std::string_view expected = size == 10 ? written : written.substr(0, 6);
    for (size_t i = 0; i < expected.size(); ++i) {
      if (i != 2 && i != 5 && text[i] != expected[i]) std::abort();
    }
    if (size == 8 && (text[6] != written[8] || text[7] != written[9])) std::abort();
  }
  return 0;
}
