/*
 * Runs ReportFatalStop behind an unfinished screen line, once with standard input and output both
 * redirected and once with neither, and compares the whole screen, the returned status, the count
 * of key waits and the standard error text.
 */
#include <gtest/gtest.h>

#include "driver/fatal_report.h"
#include "fake_platform.h"
#include "text/fatal_stop.h"
#include "text/output.h"

namespace tidewell {
namespace {

TEST(FatalReport, ReportLineOnAFreshLineThenPromptOnlyAtAConsole) {
  for (bool redirected : {true, false}) {
    FakePlatform platform;
    platform.stdout_redirected = redirected;
    platform.stdin_redirected = redirected;
    ConsoleState console;
    RunLog log;
    Output(platform, console, {"Working :"}, LineEnd::kOpen);
    const int status = ReportFatalStop(
        platform, console, log,
        FatalStop{kFileNotFound, {0x0F2A, 0x03AF}, "MAIL99.DAT", "is a directory, not removed", {}},
        [&platform] { platform.console += "<before the prompt>"; });
    EXPECT_EQ(status, kExitFatalStop);
    // The callback leaves its mark on the screen, so comparing one whole string also shows that it
    // ran after the report line and, at a console, before the prompt.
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

}  // namespace
}  // namespace tidewell
