// The Console: every "tidewell: " line on standard error, in the words of
// its system, and the screen's lines through the same object.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "text/console.h"

namespace tidewell {
namespace {

TEST(Console, StandardErrorsLinesInTheWordsOfTheirSystem) {
  static const struct {
    bool windows;
    const char* lines;
  } kCases[] = {
      {false,
       "tidewell: MAIL1.DAT: no directory\n"
       "tidewell: a directory\n"
       "tidewell: MAIL2.DAT: is a directory, not removed (File not found)\n"},
      {true,
       "tidewell: MAIL1.DAT: no directory\n"
       "tidewell: a folder\n"
       "tidewell: MAIL2.DAT: is a folder, not removed (File not found)\n"},
  };
  // A new platform for each row, so that errors holds just the lines of one system.
  for (const auto& c : kCases) {
    FakePlatform platform;
    Console console(platform, CommandLineConventions{c.windows, c.windows});
    // Tell passes its text as written, while TellInSystemWords and TellStop turn "directory" into
    // "folder" on Windows; TellStop also appends the failure's own words in parentheses.
    console.Tell("MAIL1.DAT: no directory");
    console.TellInSystemWords("a directory");
    console.TellStop(
        FatalStop{kFileNotFound, {0x2C20, 0x0058}, "MAIL2.DAT", "is a directory, not removed", {}});
    EXPECT_EQ(platform.errors, c.lines) << c.windows;
    EXPECT_EQ(console.HelpCommand(), c.windows ? "'tidewell /?'" : "'tidewell --help'");
    EXPECT_EQ(platform.console, "") << c.windows;
  }
}

TEST(Console, ANameOnTheScreenIsEscapedAsStandardErrorEscapesIt) {
  FakePlatform platform;
  platform.eight_bit_controls = true;
  Console console(platform, {});
  // Each control byte becomes a backslash and three octal digits: 9Bh is 155, or 2*64 + 3*8 + 3,
  // hence \233. It counts as a control only because eight_bit_controls is set; 1Bh is one either
  // way.
  console.Say({console.Shown("MAIL\x9B\x1B.DAT")});
  EXPECT_EQ(platform.console, "MAIL\\233\\033.DAT\r\n");
}

}  // namespace
}  // namespace tidewell
