// The log's form: each builder's bytes, written out here rather than taken
// from the program, and the predicates that tell each line, on the lines
// the builders make and on lines a byte off.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "driver/log_format.h"

namespace tidewell {
namespace {

// The builders write into a string passed by reference, so each row fills an empty one in a lambda
// called on the spot. The expected bytes carry no line ending.
TEST(LogFormat, EachBuilderMakesItsLine) {
  // One-digit month, day and minute show the zero padding: 9 becomes 09 and 3 becomes 03.
  const ClockReading clock{{1995, 9, 9, 14, 3, 27}, 0};
  // Being static, it can be used in a lambda that captures nothing.
  static const std::string kLong(300, 'w');
  const struct {
    const char* what;
    std::string line;
    std::string bytes;
  } kCases[] = {
      {"header",
       [&] {
         std::string line;
         AddHeaderLine(line, clock);
         return line;
       }(),
       "* TideWell Runtime : 09-09-1995 @ 14:03:27"},
      {"retention, the default",
       [] {
         std::string line;
         AddRetentionLine(line, 30, false);
         return line;
       }(),
       "* Maximum Days Before Deletion : 30 (default)"},
      {"retention, given",
       [] {
         std::string line;
         // The minus sign takes the place of the blank that stands before 30 in the row above, so
         // the text is ":-7" and not ": -7".
         AddRetentionLine(line, -7, true);
         return line;
       }(),
       "* Maximum Days Before Deletion :-7 (from commandline)"},
      {"deletion",
       [] {
         std::string line;
         // The name is padded to 13 columns: the 10 characters of MAIL12.DAT get three blanks
         // before the date.
         AddDeletionLine(line, "MAIL12.DAT", "03-07-95", 186);
         return line;
       }(),
       "- Killed : MAIL12.DAT   03-07-95  186 Days Old"},
      {"deletion of a name of 13 and more",
       [] {
         std::string line;
         // This name has 14 characters, so it gets no padding and is not cut either; the date
         // follows it directly.
         AddDeletionLine(line, "MAIL123456.DAT", "11-22-2026", -1);
         return line;
       }(),
       "- Killed : MAIL123456.DAT11-22-2026 -1 Days Old"},
      {"left",
       [] {
         std::string line;
         AddLeftLine(line, "MAIL7.DAT", "11-20-2026", 32, "kept: read-only");
         return line;
       }(),
       "- Left : MAIL7.DAT    11-20-2026  32 Days Old, kept: read-only"},
      {"held, its control characters escaped",
       [] {
         std::string line;
         // The escape byte 0x1B comes out as four plain characters, a backslash and the octal
         // digits 033, while the printable bytes around it stay.
         AddHeldLine(line, "a\x1B[2Jb");
         return line;
       }(),
       "+ Held : a\\033[2Jb"},
      {"stopped, cut to fit",
       [] {
         std::string line;
         // The prefix takes 21 bytes and 2 more stay free out of 256, so 233 of the 300 letters
         // are left and the line is 254 bytes long.
         AddStoppedLine(line, kLong);
         return line;
       }(),
       "* TideWell Stopped : " + std::string(256 - 21 - 2, 'w')},
      {"summary",
       [] {
         std::string line;
         // The deleted count comes first and the found count second, giving 1/12.
         AddSummaryLine(line, 1, 12);
         return line;
       }(),
       "+ Total 1/12 deleted this run"},
      {"end",
       [&] {
         std::string line;
         AddEndLine(line, clock);
         return line;
       }(),
       "* TideWell Endtime : 09-09-1995 @ 14:03:27"},
      {"separator",
       [] {
         std::string line;
         AddSeparatorLine(line);
         return line;
       }(),
       "\xC4[\xFE]\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.line, c.bytes) << c.what;
}

TEST(LogFormat, TheClockLinesAreToldByEveryByte) {
  const std::string header = "* TideWell Runtime : 12-22-2026 @ 03:00:01";
  const std::string end = "* TideWell Endtime : 12-22-2026 @ 03:00:02";
  EXPECT_TRUE(IsHeaderLine(header));
  // Runtime and Endtime are equally long and both clocks are well formed, so only that word tells
  // the two lines apart.
  EXPECT_FALSE(IsEndLine(header));
  EXPECT_TRUE(IsEndLine(end));
  EXPECT_FALSE(IsHeaderLine(end));
  EXPECT_EQ(ClockOfLine(header), "12-22-2026 @ 03:00:01");
  // Each byte of the clock made a byte next to the digits ('/' and ':'),
  // a digit or a blank: no such line is a header.
  for (size_t at = header.size() - kClockFormSize; at < header.size(); ++at) {
    // The bytes just below '0' and just above '9' would slip through a digit check that is off by
    // one at either end.
    for (const char other : {'/', ':', '0', ' '}) {
      // Putting the same byte back leaves a valid header, for which the expectation below would
      // fail.
      if (header[at] == other) continue;
      std::string changed = header;
      changed[at] = other;
      const bool digit_place = header[at] >= '0' && header[at] <= '9';
      // A 0 over a digit keeps the form, as when month 12 becomes 02; a 0 over a dash, a colon or
      // the @ is still tried.
      if (digit_place && other == '0') continue;  // still a digit
      EXPECT_FALSE(IsHeaderLine(changed)) << changed;
    }
  }
  // The length is exact both ways: one blank too many or the last digit missing is enough to
  // refuse the line.
  EXPECT_FALSE(IsHeaderLine(header + " "));
  EXPECT_FALSE(IsHeaderLine(header.substr(0, header.size() - 1)));
}

TEST(LogFormat, TheBodyLinesAndTheirCounts) {
  EXPECT_TRUE(IsDeletionLine("- Killed : MAIL12.DAT   03-07-95  186 Days Old"));
  EXPECT_FALSE(IsDeletionLine("- Killed : MAIL12.DAT   03-07-95  186 Days Ol"));
  EXPECT_TRUE(IsLeftLine("- Left : MAIL7.DAT    11-20-2026  32 Days Old, kept: read-only"));
  // A left line needs its reason after "Days Old"; without the comma and the words it is not one.
  EXPECT_FALSE(IsLeftLine("- Left : MAIL7.DAT    11-20-2026  32 Days Old"));
  EXPECT_TRUE(IsHeldLine("+ Held : 3 of 4 mail files would be deleted"));
  EXPECT_TRUE(IsStoppedLine("* TideWell Stopped : MAIL1.DAT: read-only"));
  EXPECT_TRUE(IsSeparatorLine("\xC4[\xFE]\xC4\xC4\xC4\xC4\xC4\xC4\xC4"));
  // The separator is told in both encodings, the single-byte form above and the UTF-8 one; a form
  // one byte short is refused below.
  EXPECT_TRUE(IsSeparatorLine(kSeparatorUtf8));
  EXPECT_FALSE(IsSeparatorLine("\xC4[\xFE]\xC4\xC4\xC4\xC4\xC4\xC4"));

  const std::optional<RetentionOfLine> given =
      ReadRetentionLine("* Maximum Days Before Deletion :-7 (from commandline)");
  // Stops the test here if nothing was read, since reading through an empty optional is undefined.
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->days, -7);
  EXPECT_TRUE(given->given);
  // Each line breaks one rule: a wrong word, no blank before the number, none after it, no digits
  // at all, and a number too large for 32 bits, which is refused rather than cut down.
  for (const char* line : {"* Maximum Days Before Deletion : 30 (defaults)",
                           "* Maximum Days Before Deletion :30 (default)",
                           "* Maximum Days Before Deletion : 30(default)",
                           "* Maximum Days Before Deletion :  (default)",
                           "* Maximum Days Before Deletion : 12345678901 (default)"}) {
    EXPECT_FALSE(ReadRetentionLine(line).has_value()) << line;
  }
  // The found count is the largest unsigned 32-bit value, past the signed range, so it must not
  // come back as -1.
  const std::optional<SummaryOfLine> summary =
      ReadSummaryLine("+ Total 0/4294967295 deleted this run");
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->deleted, 0);
  EXPECT_EQ(summary->found, 4294967295);
  // In turn: no slash, nothing after it, nothing before it, a byte after the last word, and a
  // letter run on to the number.
  for (const char* line :
       {"+ Total 1 deleted this run", "+ Total 1/ deleted this run", "+ Total /2 deleted this run",
        "+ Total 1/2 deleted this run.", "+ Total 1/2x deleted this run"}) {
    EXPECT_FALSE(ReadSummaryLine(line).has_value()) << line;
  }
}

}  // namespace
}  // namespace tidewell
