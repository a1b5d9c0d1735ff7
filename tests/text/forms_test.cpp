/*
 * Checks the functions that turn numbers, clock readings and failure codes into fixed text forms.
 * Each table test runs its rows through the functions and compares whole strings, so a lost blank
 * or zero fails the row. The rows share no state, and a failed EXPECT lets the next ones run.
 */
#include <string>

#include <gtest/gtest.h>

#include "text/clock_text.h"
#include "text/fatal_stop.h"
#include "text/number_text.h"

namespace tidewell {
namespace {

TEST(NumberForms, SignPlaceDigitsAndBlank) {
  // The leading place holds a blank or the minus sign, and only the trimmed form drops the blank:
  // 30 gives " 30", "30" and " 30 ".
  static const struct {
    int32_t value;
    const char* number_text;
    const char* trimmed;
    const char* print_form;
  } kCases[] = {
      {0, " 0", "0", " 0 "},
      {30, " 30", "30", " 30 "},
      {-1, "-1", "-1", "-1 "},
      {-12, "-12", "-12", "-12 "},
      {32767, " 32767", "32767", " 32767 "},
      {2147483647, " 2147483647", "2147483647", " 2147483647 "},
      {-2147483647 - 1, "-2147483648", "-2147483648", "-2147483648 "},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NumberText(c.value), c.number_text) << c.value;
    EXPECT_EQ(TrimmedNumberText(c.value), c.trimmed) << c.value;
    EXPECT_EQ(PrintNumberForm(c.value), c.print_form) << c.value;
  }
}

TEST(NumberForms, ZeroPaddedKeepsTheLastDigits) {
  static const struct {
    int value;
    int width;
    const char* text;
  } kCases[] = {
      {0, 2, "00"},      {7, 2, "07"},    {12, 2, "12"},       {2026, 2, "26"},
      {2026, 4, "2026"}, {99, 4, "0099"}, {123456, 4, "3456"}, {-5, 2, "00"},
  };
  for (const auto& c : kCases) {
    // The "x" already in the string shows that the digits are added behind existing text. For
    // 123456 in width 4 the result is "x3456".
    std::string appended = "x";
    AppendZeroPadded(appended, c.value, c.width);
    EXPECT_EQ(appended, std::string("x") + c.text) << c.value << " in " << c.width;
    char put[10] = {};
    PutZeroPadded(put, c.value, c.width);
    // Only the first `width` characters are compared, so no terminating zero is demanded of
    // PutZeroPadded.
    EXPECT_EQ(std::string(put, static_cast<size_t>(c.width)), c.text)
        << c.value << " in " << c.width;
  }
}

TEST(ClockTexts, DateWithLeadingZerosAndRoundedTime) {
  static const struct {
    ClockReading clock;
    const char* date;
    const char* time;
  } kCases[] = {
      {{{2003, 7, 4, 13, 5, 59}, 72}, "07-04-2003", "13:06:00"},
      {{{2026, 12, 22, 10, 59, 59}, 50}, "12-22-2026", "11:00:00"},
      {{{2026, 12, 22, 10, 59, 59}, 49}, "12-22-2026", "10:59:59"},
      {{{1980, 1, 1, 0, 0, 0}, 0}, "01-01-1980", "00:00:00"},
      {{{1995, 9, 9, 14, 3, 27}, 0}, "09-09-1995", "14:03:27"},
      // The date does not advance, so the time cannot pass the day's end.
      {{{2026, 12, 31, 23, 59, 59}, 99}, "12-31-2026", "23:59:59"},
  };
  // A last figure of 50 or more lifts the seconds, and the carry may run on: 10:59:59 with 50
  // gives 11:00:00, with 49 it stays.
  for (const auto& c : kCases) {
    EXPECT_EQ(ClockDateText(c.clock), c.date);
    EXPECT_EQ(ClockTimeText(c.clock), c.time) << c.date << " " << c.time;
  }
}

TEST(FatalStopTexts, MessagesAndLocation) {
  EXPECT_EQ(FailureMessage(kOverflow), "Overflow");
  EXPECT_EQ(FailureMessage(kTypeMismatch), "Type mismatch");
  EXPECT_EQ(FailureMessage(kPathFileAccessError), "Path/File access error");
  EXPECT_EQ(FailureMessage(kTooManyFiles), "Too many files");
  EXPECT_EQ(FailureMessage(99), "Unprintable error");
  // Both halves are padded to four uppercase hex digits, so 0x03AF keeps its zero.
  EXPECT_EQ(FailureLocationText({0x0F2A, 0x03AF}), "0F2A:03AF");
  EXPECT_EQ(FailureLocationText({0, 0xFFFF}), "0000:FFFF");
}

}  // namespace
}  // namespace tidewell
