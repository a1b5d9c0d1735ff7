#include "calendar/day_numbers.h"

namespace tidewell {
namespace {

constexpr uint8_t kMonthLengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr uint32_t kFourHundredYearFactorA = 189;
constexpr uint32_t kFourHundredYearFactorB = 773;  // 189 * 773 = 146097
constexpr uint32_t kFourYearDays = 1461;
constexpr uint32_t kEpochSum = 723121;  // the day sum of 1 January 1980

// Two characters as a number, the way the original 16-bit code did it: both
// codes less 48 in one 16-bit subtraction (so a first character below "0"
// borrows from the second), then 10 * a + b in 8 bits. Digits are not
// checked; whatever comes out meets the range checks that follow.
uint8_t TwoDigits(std::string_view text, size_t at) {
  const unsigned a = static_cast<unsigned char>(text[at]);
  const unsigned b = static_cast<unsigned char>(text[at + 1]);
  const unsigned pair = ((b << 8) | a) - 0x3030u;
  const unsigned low = pair & 0xFFu;
  const unsigned high = (pair >> 8) & 0xFFu;
  return static_cast<uint8_t>(10u * low + high);
}

// The day sum of a checked date: the days since a day far back, counted in
// whole four-hundred-year and four-year spans and in months from March.
uint32_t DaySum(unsigned century, unsigned year, unsigned month, unsigned day) {
  // Count from March, so that the leap day ends the counted year.
  unsigned shifted_month = 0;
  if (month >= 3) {
    shifted_month = month - 3;
  } else {
    shifted_month = month + 9;
    if (year > 0) {
      --year;
    } else {
      year = 99;
      --century;
    }
  }

  return ((century * kFourHundredYearFactorA) * kFourHundredYearFactorB >> 2) + day +
         ((year * kFourYearDays) >> 2) + (153u * shifted_month + 2u) / 5u;
}

}  // namespace

void DateTextToDayNumber(std::string_view date_text, DayNumber& day_number, int16_t& status) {
  const bool long_form = date_text.size() == 10;
  if (!long_form && date_text.size() != 8) {
    status = kStatusWrongLength;
    return;
  }
  status = kStatusNotADate;

  const unsigned month = TwoDigits(date_text, 0);
  if (month < 1 || month > 12) return;
  const unsigned day = TwoDigits(date_text, 3);
  if (day < 1 || day > kMonthLengths[month - 1]) return;

  unsigned year = 0;
  unsigned century = 19;
  if (long_form) {
    century = TwoDigits(date_text, 6);
    year = TwoDigits(date_text, 8);
    if (century < 18 || century > 20) return;
  } else {
    year = TwoDigits(date_text, 6);
  }

  if (month == 2 && day == 29) {
    if (year % 4 != 0) return;
    if (year == 0 && century % 4 != 0) return;
  }

  const uint32_t sum = DaySum(century, year, month, day);
  const int32_t days = static_cast<int32_t>(sum - kEpochSum);
  if (days < -32768 || days > 32767) return;

  day_number = static_cast<DayNumber>(days);
  status = static_cast<int16_t>(days >= 0 ? (days + 2) % 7 : (days + 65536) % 7);
}

std::optional<int32_t> DateTextOrder(std::string_view date_text) {
  if (date_text.size() != 8 && date_text.size() != 10) return std::nullopt;
  int32_t year_digits = 0;
  int32_t month = 0;
  int32_t day = 0;
  const auto field = [&](size_t from, size_t width, int32_t& value) {
    for (size_t i = from; i < from + width; ++i) {
      const char c = date_text[i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  };
  if (!field(0, 2, month) || !field(3, 2, day) || !field(6, date_text.size() - 6, year_digits)) {
    return std::nullopt;
  }
  const int32_t year = date_text.size() == 8 ? 1900 + year_digits : year_digits;
  return (year * 100 + month) * 100 + day;
}

}  // namespace tidewell
