/*
 * Table-driven checks of the path from raw command text to a whole number: cutting and uppercasing
 * the tail, telling whether a word begins with a number, reading that number as a double, and
 * rounding it to 32 bits. Reading and rounding report failure through an optional stop beside the
 * value, so a test looks at the stop first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "text/command_tail.h"
#include "text/fatal_stop.h"

namespace tidewell {
namespace {

// The number read, or the failure it raised.
struct Reading {
  // Left empty when reading stopped, so that a number returned beside a stop is never compared.
  std::optional<double> value;
  int failure = 0;
};

Reading Read(std::string_view text) {
  const TailNumber number = ReadNumber(text);
  if (number.stop) return {std::nullopt, number.stop->failure};
  return {number.value, 0};
}

TEST(ReadNumber, ValuesAndFailures) {
  // Up to FFFF a hex number wraps as 16 bits: &H8000 is 32768 - 65536 = -32768. Above that it
  // wraps as 32 bits, so &H10000 stays 65536 and &HFFFFFFFF is -1. A % or & suffix demands a whole
  // number in 16 or 32 signed bits; 1E2% fails although 100 would fit.
  static const struct {
    const char* text;
    double value;
    int failure;
  } kCases[] = {
      {"", 0, 0},
      {"45", 45, 0},
      {"   45", 45, 0},
      {"\t\n45", 45, 0},
      {"45 DAYS", 45, 0},  // the D starts an exponent without digits
      {"4 5", 45, 0},
      {"1 E 2", 100, 0},
      {"ABC", 0, 0},
      {"-3", -3, 0},
      {"+ 7", 7, 0},
      {"7-", 7, 0},
      {".5", 0.5, 0},
      {"0.4", 0.4, 0},
      {"2.5", 2.5, 0},
      {"1E2", 100, 0},
      {"1d2", 100, 0},
      {"2.5E-1", 0.25, 0},
      {"1E-999", 0, 0},
      {"&H1E", 30, 0},
      {"&HFFFF", -1, 0},
      {"&H8000", -32768, 0},
      {"&H10000", 65536, 0},
      {"&HFFFFFFFF", -1, 0},
      {"&O17", 15, 0},
      {"&17", 15, 0},
      {"&8", 0, 0},
      {"&H", 0, 0},
      {"&h1e", 30, 0},
      {"12345678901234567890", 12345678901234567800.0, 0},
      {"40000&", 40000, 0},
      {"45%", 45, 0},
      {"-32768%", -32768, 0},
      {"32767%", 32767, 0},
      {"32768%", 0, kTypeMismatch},
      {"45#", 45, 0},
      {"45!", 45, 0},
      {"1.5%", 0, kTypeMismatch},
      {"40000%", 0, kTypeMismatch},
      {"1E2%", 0, kTypeMismatch},
      {"3000000000&", 0, kTypeMismatch},
      {"1.5&", 0, kTypeMismatch},
      {"&H10000%", 0, kTypeMismatch},
      {"1E999", 0, kOverflow},
      {"&H100000000", 0, kOverflow},
  };
  for (const auto& c : kCases) {
    const Reading r = Read(c.text);
    if (c.failure != 0) {
      EXPECT_EQ(r.failure, c.failure) << "\"" << c.text << "\"";
      continue;
    }
    // Ends the test here, since the next line would dereference an empty optional.
    ASSERT_TRUE(r.value.has_value()) << "\"" << c.text << "\" raised " << r.failure;
    EXPECT_DOUBLE_EQ(*r.value, c.value) << "\"" << c.text << "\"";
  }
}

TEST(NormalizeCommandTail, CutsAtReturnTrimsLeadingBlanksOnlyAndUppercases) {
  static const struct {
    // A view with its own length, since a const char* would end at the zero byte and hide the 99
    // after it.
    std::string_view raw;
    const char* tail;
  } kCases[] = {
      {"", ""},
      {"   45 days  ", "45 DAYS  "},
      {"\t45", "\t45"},
      {"7\r99", "7"},
      {std::string_view("7\0"
                        "99",
                        4),
       "7"},
      {"&h1e", "&H1E"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NormalizeCommandTail(c.raw), c.tail) << "\"" << c.raw << "\"";
  }
}

// What a word that begins with "-" may be: a number, of any form the
// reading has, or else none (and then an option or nothing).
TEST(BeginsWithNumber, TheFormsOfTheReadingAndASignBeforeThem) {
  // ReadNumber gives 0 for text without a number too, so its value cannot tell the two apart. One
  // sign at most is taken, and a digit of the base must follow: 8 is no octal digit, so "-&O8" is
  // none.
  static const struct {
    const char* text;
    bool number;
  } kCases[] = {
      {"45", true},   {"-5", true},   {"+5", true},    {"-1.5", true},   {"-.5", true},
      {"-5.", true},  {"- 5", true},  {" -5", true},   {"-5days", true}, {"-1E2", true},
      {"-0", true},   {"&H1E", true}, {"-&H1E", true}, {"-&h1e", true},  {"-&O17", true},
      {"-&17", true}, {"", false},    {"-", false},    {"-.", false},    {"-?", false},
      {"-!", false},  {"-+5", false}, {"--5", false},  {"-E5", false},   {"-.E5", false},
      {"-&", false},  {"-&H", false}, {"-&HG", false}, {"-&O8", false},  {"-&8", false},
      {"-x5", false}, {"abc", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BeginsWithNumber(c.text), c.number) << '"' << c.text << '"';
  }
}

TEST(RoundToWhole, NearestWithTiesToEven) {
  static const struct {
    double value;
    int32_t whole;
  } kCases[] = {
      {0.4, 0},
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {45, 45},
      {-2.5, -2},
      {2147483647.4, 2147483647},
      {-2147483648.0, -2147483647 - 1},
  };
  for (const auto& c : kCases) {
    const WholeNumber whole = RoundToWhole(c.value);
    EXPECT_FALSE(whole.stop) << c.value;
    EXPECT_EQ(whole.value, c.whole) << c.value;
  }

  // The limit applies after rounding: 2147483647.4 fits, but 2147483647.5 ties to the even
  // 2147483648, one past the largest int32_t.
  for (double too_large : {2147483647.5, 3000000000.0, -2147483649.0}) {
    const WholeNumber whole = RoundToWhole(too_large);
    ASSERT_TRUE(whole.stop) << too_large << " did not overflow";
    EXPECT_EQ(whole.stop->failure, kOverflow) << too_large;
  }
}

}  // namespace
}  // namespace tidewell
