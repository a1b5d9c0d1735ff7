#include <gtest/gtest.h>

#include "driver/fatal_report.h"
#include "fake_platform.h"
#include "text/fatal_stop.h"
#include "text/output.h"

namespace tidewell {
namespace {

TEST(ConsoleOutput, NumbersInPrintFormAndLineEnds) {
  FakePlatform platform;
  OutputChannels channels;
  Output(platform, channels, Channel::kConsole, {"Count:", int32_t{12}, "x"},
         LineEnd::kEnd);
  Output(platform, channels, Channel::kConsole, {"Next"}, LineEnd::kOpen);
  EXPECT_EQ(platform.console, "Count: 12 x\r\nNext");
  EXPECT_EQ(channels.console.column, 5);
}

TEST(ConsoleOutput, AnItemThatDoesNotFitStartsANewLine) {
  FakePlatform platform;
  OutputChannels channels;
  channels.console.width = 10;
  Output(platform, channels, Channel::kConsole, {"12345678", "abc"},
         LineEnd::kOpen);
  // An item longer than the whole line is not broken before, at column 1.
  Output(platform, channels, Channel::kConsole, {}, LineEnd::kEnd);
  Output(platform, channels, Channel::kConsole, {"0123456789ABC"}, LineEnd::kEnd);
  EXPECT_EQ(platform.console, "12345678\r\nabc\r\n0123456789ABC\r\n");
}

TEST(ConsoleOutput, ColumnPlacementInsideTheWidthOnly) {
  FakePlatform platform;
  OutputChannels channels;
  Output(platform, channels, Channel::kConsole, {"ab"}, LineEnd::kOpen);
  PlaceConsoleColumn(platform, channels.console, 6);
  Output(platform, channels, Channel::kConsole, {"c"}, LineEnd::kEnd);
  EXPECT_EQ(platform.console, "ab   c\r\n");

  for (int column : {0, 81}) {
    try {
      PlaceConsoleColumn(platform, channels.console, column);
      ADD_FAILURE() << column;
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.failure, kIllegalFunctionCall) << column;
    }
  }
}

TEST(LogOutput, AnOpenLineAndItsEndMakeOneLineAndOneWrite) {
  FakePlatform platform;
  OutputChannels channels;
  int handle = -1;
  ASSERT_EQ(platform.OpenFile("LOG", true, handle), DosError::kNone);
  channels.log.open = true;
  channels.log.handle = handle;
  Output(platform, channels, Channel::kRunLog, {"Days :", int32_t{14}},
         LineEnd::kOpen);
  EXPECT_EQ(platform.Content("LOG"), "");
  Output(platform, channels, Channel::kRunLog, {"(note)"}, LineEnd::kEnd);
  EXPECT_EQ(platform.Content("LOG"), "Days : 14 (note)\r\n");
  EXPECT_EQ(platform.appends, 1);
  EXPECT_EQ(platform.console, "");
}

TEST(LogOutput, RefusedWritesRaiseTheirFailures) {
  static const struct {
    DosError error;
    int failure;
  } kCases[] = {
      {DosError::kDiskFull, kDiskFull},
      {DosError::kLockViolation, kPermissionDenied},
      {DosError::kSharingViolation, kPermissionDenied},
      {DosError::kAccessDenied, kPathFileAccessError},
      {DosError::kGeneralFailure, kPathFileAccessError},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    OutputChannels channels;
    ASSERT_EQ(platform.OpenFile("LOG", true, channels.log.handle), DosError::kNone);
    channels.log.open = true;
    platform.Fail(FakePlatform::Call::kAppend, 1, c.error);
    try {
      Output(platform, channels, Channel::kRunLog, {"line"}, LineEnd::kEnd);
      ADD_FAILURE() << static_cast<int>(c.error);
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.failure, c.failure) << static_cast<int>(c.error);
    }
  }
}

TEST(LogOutput, ALineTheDiskTakesOnlyInPartIsCutBackOff) {
  FakePlatform platform;
  platform.directory["LOG"].content = "earlier\r\n";
  OutputChannels channels;
  ASSERT_EQ(platform.OpenFile("LOG", false, channels.log.handle), DosError::kNone);
  channels.log.open = true;
  platform.Fail(FakePlatform::Call::kAppend, 1, DosError::kDiskFull).takes = 5;
  EXPECT_THROW(Output(platform, channels, Channel::kRunLog, {"- Killed : MAIL1.DAT"},
                      LineEnd::kEnd),
               FatalStop);
  EXPECT_EQ(platform.Content("LOG"), "earlier\r\n");
}

TEST(FatalReport, ReportLineOnAFreshLineThenPromptOnlyAtAConsole) {
  for (bool redirected : {true, false}) {
    FakePlatform platform;
    platform.stdout_redirected = redirected;
    platform.stdin_redirected = redirected;
    OutputChannels channels;
    Output(platform, channels, Channel::kConsole, {"Working :"}, LineEnd::kOpen);
    const int status = ReportFatalStop(
        platform, channels,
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

}  // namespace
}  // namespace tidewell
