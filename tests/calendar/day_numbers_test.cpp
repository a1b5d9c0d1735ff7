/*
 * Checks the conversion of date texts to day numbers counted from 1 January 1980, and the ordering
 * value of a date text. Chosen cases pin down the edges and the odd inputs; a sweep over three
 * centuries then compares the conversion with CountedDays, which steps through years and months
 * instead of using a formula. DateTextOrder is tested apart because it accepts texts that the
 * conversion refuses.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "calendar/day_numbers.h"

namespace tidewell {
namespace {

constexpr int kUnchanged = 11111;  // a day number no case below produces

// The status is the weekday counted from Sunday as 0 when the text converts, so 1 January 1980, a
// Tuesday, gives 2. It is -1 when the text has a usable shape but names no date in range, and -2
// when the shape itself is wrong, as with "1-1-80".
TEST(DateTextToDayNumber, WorkedResults) {
  static const struct {
    std::string_view text;
    int day_number;  // kUnchanged when the output must not be written
    int16_t status;
  } kCases[] = {
      {"01-01-80", 0, 2},
      {"01-01-1980", 0, 2},
      {"12-31-1979", -1, 1},
      {"09-09-95", 5730, 6},
      {"02-29-96", 5903, 4},
      {"12-31-99", 7304, 5},
      {"01-01-00", -29219, 1},
      {"01-01-05", -27393, 0},
      {"02-29-00", kUnchanged, -1},
      {"02-29-2000", 7364, 2},
      {"02-29-1900", kUnchanged, -1},
      {"02-29-95", kUnchanged, -1},
      {"02-29-2001", kUnchanged, -1},
      {"03-15-2025", 16510, 6},
      {"04-14-1890", -32768, 1},
      {"04-13-1890", kUnchanged, -1},
      {"09-17-2069", 32767, 2},
      {"09-18-2069", kUnchanged, -1},
      {"01-01-1800", kUnchanged, -1},
      {"12-31-1799", kUnchanged, -1},
      {"01-01-2100", kUnchanged, -1},
      {"13-01-80", kUnchanged, -1},
      {"00-10-80", kUnchanged, -1},
      {"01-00-80", kUnchanged, -1},
      {"04-31-80", kUnchanged, -1},
      {"02-30-96", kUnchanged, -1},
      {"1-1-80", kUnchanged, -2},
      {"", kUnchanged, -2},
      {"01-01-1980 ", kUnchanged, -2},
      {"01/01/80", 0, 2},
      {"01x01x1980", 0, 2},
      {"01-01-8 ", -5844, 3},  // "8 " converts to 64: 1 January 1964
      {"00-00-80", kUnchanged, -1},
      // Not digits, yet a real date: the year characters convert to 166.
      {"1001--\xC8\xE6", 31691, 4},
  };
  for (const auto& c : kCases) {
    // Both outputs start at values that no row expects from a conversion, so a day number written
    // on failure, or a status left unwritten, shows up.
    DayNumber day_number = kUnchanged;
    int16_t status = 99;
    DateTextToDayNumber(c.text, day_number, status);
    EXPECT_EQ(day_number, c.day_number) << "\"" << c.text << "\"";
    EXPECT_EQ(status, c.status) << "\"" << c.text << "\"";
  }
}

// Days from 1 January 1980 by plain counting of years and months, to check
// the conversion against something built another way.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Months count from 1, the table from 0; February's 28 is overridden in leap years.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// For 31 December 1979 the year loop gives 365, negated to -365; January to November add 334 and
// the day adds 30, which makes -1.
long CountedDays(int year, int month, int day) {
  long days = 0;
  for (int y = std::min(year, 1980); y < std::max(year, 1980); ++y) {
    days += IsLeap(y) ? 366 : 365;
  }
  // Must come before the months are added: they count forward from 1 January of the given year,
  // also in years before 1980.
  if (year < 1980) days = -days;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day - 1;
}

std::string DateText(int year, int month, int day, bool long_form) {
  // Large enough for three int values of any size with their dashes, so the text is not cut.
  char text[48];
  if (long_form) {
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
  } else {
    std::snprintf(text, sizeof text, "%02d-%02d-%02d", month, day, year % 100);
  }
  return text;
}

// Every real date from 1800 to 2099: the long form converts exactly the
// dates of the 16-bit range, the short form every date of 1900 to 1999, and
// the day number rises by one from each date to the next.
TEST(DateTextToDayNumber, SweepAgainstCountedDays) {
  long expected_next = CountedDays(1800, 1, 1);
  int long_converted = 0;
  for (int year = 1800; year <= 2099; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(year, month); ++day) {
        const long expected = CountedDays(year, month, day);
        // Checks the counter itself first: a gap or repeat at a month or year end would make the
        // comparisons below worthless. ASSERT stops the sweep at the first bad date instead of
        // reporting thousands.
        ASSERT_EQ(expected, expected_next) << year << "-" << month << "-" << day;
        expected_next = expected + 1;

        const std::string long_text = DateText(year, month, day, true);
        DayNumber day_number = kUnchanged;
        int16_t status = 99;
        DateTextToDayNumber(long_text, day_number, status);
        // The day number has to fit 16 signed bits, which covers 14 April 1890 to 17 September
        // 2069. Dates outside must leave the output alone.
        if (expected >= -32768 && expected <= 32767) {
          ASSERT_EQ(day_number, expected) << long_text;
          // A remainder takes the sign of its dividend, so expected % 7 runs from -6 to 6. Adding
          // 9, which is 2 plus a full week, keeps the sum positive: 0 gives 2, Tuesday, and -1
          // gives 1, Monday.
          ASSERT_EQ(status, ((expected % 7) + 9) % 7) << long_text;
          ++long_converted;
        } else {
          ASSERT_EQ(day_number, kUnchanged) << long_text;
          ASSERT_EQ(status, -1) << long_text;
        }

        // A two-digit year is read as 19yy, so other centuries have no short form that leads back
        // to the same date.
        if (year >= 1900 && year <= 1999) {
          const std::string short_text = DateText(year, month, day, false);
          day_number = kUnchanged;
          DateTextToDayNumber(short_text, day_number, status);
          ASSERT_EQ(day_number, expected) << short_text;
        }
      }
    }
  }
  // The number of values in 16 bits. As the expected numbers rise by one, this shows that the
  // sweep met the whole range once.
  EXPECT_EQ(long_converted, 65536);
}

TEST(DateTextToDayNumber, CenturiesOutsideEighteenToTwentyAreRejected) {
  for (const char* text : {"06-01-1700", "06-01-2100", "06-01-0000", "06-01-9999"}) {
    DayNumber day_number = kUnchanged;
    int16_t status = 0;
    DateTextToDayNumber(text, day_number, status);
    EXPECT_EQ(day_number, kUnchanged) << text;
    EXPECT_EQ(status, -1) << text;
  }
}

// The order value is year * 10000 + month * 100 + day, so 03-07-95 gives 19950307. Digits are
// checked strictly here: "01-01-8 " has no order, although DateTextToDayNumber converts it.
TEST(DateTextOrder, BothFormsInCalendarOrderWithoutARangeCheck) {
  static const struct {
    const char* text;
    std::optional<int32_t> order;
  } kCases[] = {
      {"03-07-95", 19950307},   {"12-31-99", 19991231},     {"00-00-80", 19800000},
      {"11-22-2026", 20261122}, {"09-18-2069", 20690918},   {"12-31-2107", 21071231},
      {"13-45-2026", 20261345},  // order only; whether it is a date is not asked
      {"1-1-80", std::nullopt}, {"01-01-8 ", std::nullopt}, {"01-0A-1980", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DateTextOrder(c.text), c.order) << c.text;
  }
}

}  // namespace
}  // namespace tidewell
