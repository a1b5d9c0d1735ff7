/*
 * Checks how a fatal stop is told in two places: on the screen, as an error line with the module
 * and address, and on standard error, as one line naming the file and the cause. The first test
 * runs ReportFatalStop against a fake platform that records console text, error text and keys
 * waited for. The second calls FailureErrorLine alone and compares the same stop under two sets of
 * conventions.
 */
#include <gtest/gtest.h>

#include "driver/fatal_report.h"
#include "fake_platform.h"
#include "text/console.h"
#include "text/fatal_stop.h"
#include "text/output.h"

namespace tidewell {
namespace {

TEST(FatalReport, ReportLineOnAFreshLineThenPromptOnlyAtAConsole) {
  for (bool redirected : {true, false}) {
    FakePlatform platform;
    platform.stdout_redirected = redirected;
    platform.stdin_redirected = redirected;
    Console console(platform, platform.Conventions());
    RunLog log;
    // The line is left open, so the CR LF expected after "Working :" has to come from the report
    // itself.
    console.Say({"Working :"}, LineEnd::kOpen);
    // The callback writes a marker to the same console text, which pins its place after the report
    // line and before any prompt.
    const int status = ReportFatalStop(
        console, log,
        FatalStop{kFileNotFound, {0x0F2A, 0x03AF}, "MAIL99.DAT", "is a directory, not removed", {}},
        [&platform] { platform.console += "<before the prompt>"; });
    EXPECT_EQ(status, kExitFatalStop);
    std::string expected =
        "Working :\r\nFile not found in module TIDEWELL at address 0F2A:03AF\r\n"
        "<before the prompt>";
    if (!redirected) expected += "\r\nHit any key to return to system\r\n";
    EXPECT_EQ(platform.console, expected) << redirected;
    EXPECT_EQ(platform.keys_waited, redirected ? 0 : 1);
    // Told on standard error too, the file and the cause that the screen's
    // line does not name, whoever reads it.
    EXPECT_EQ(platform.errors,
              "tidewell: MAIL99.DAT: is a directory, not removed (File not found)\n")
        << redirected;
  }
}

// The causes are the program's own words, a folder's on Windows; the file's
// name and the system's words for the error are as they are.
TEST(FatalReport, TheLineIsInTheWordsOfItsSystem) {
  static const struct {
    const char* subject;
    const char* cause;
    // When empty, the parentheses hold the text of the error code, here "File not found";
    // otherwise they hold this text, as in "(No such directory)".
    const char* detail;
    const char* posix;
    const char* windows;
  } kCases[] = {
      {"MAIL9.DAT", "is a directory, not removed", "",
       "tidewell: MAIL9.DAT: is a directory, not removed (File not found)\n",
       "tidewell: MAIL9.DAT: is a folder, not removed (File not found)\n"},
      {"TideWell.Log", "cannot be created, no room in the directory", "",
       "tidewell: TideWell.Log: cannot be created, no room in the directory (File not found)\n",
       "tidewell: TideWell.Log: cannot be created, no room in the folder (File not found)\n"},
      {"directory", "the run's directory is gone", "No such directory",
       "tidewell: directory: the run's directory is gone (No such directory)\n",
       "tidewell: directory: the run's folder is gone (No such directory)\n"},
      {"MAIL1.DAT", "read-only, not removed", "",
       "tidewell: MAIL1.DAT: read-only, not removed (File not found)\n",
       "tidewell: MAIL1.DAT: read-only, not removed (File not found)\n"},
  };
  for (const auto& c : kCases) {
    const FatalStop stop{kFileNotFound, {0x2C20, 0x0058}, c.subject, c.cause, c.detail};
    EXPECT_EQ(FailureErrorLine(stop, {}), c.posix) << c.cause;
    // Only the cause is reworded: the subject "directory" and the detail "No such directory" keep
    // their word under these conventions too.
    EXPECT_EQ(FailureErrorLine(stop, {true, true}), c.windows) << c.cause;
  }
}

}  // namespace
}  // namespace tidewell
