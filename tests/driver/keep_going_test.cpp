// --keep-going beyond the file in the way (refused_delete_test.cpp): a
// preview tells what the run would leave, and the log's own failures stop the
// run all the same.
#include <gtest/gtest.h>

#include "driver/run_driver.h"
#include "expected_log.h"
#include "expected_texts.h"
#include "fake_platform.h"

namespace tidewell {
namespace {

const std::string kHeader = expected::FakeBlockStart("30 (default)");

TEST(KeepGoing, ADryRunTellsWhatTheRunWouldLeave) {
  FakePlatform platform;
  platform.arguments = {"-kn"};
  platform.AddFile("MAIL1.DAT", 2026, 9, 23);
  platform.AddFile("MAIL2.DAT", 2026, 9, 23).entry.owner_writable = false;
  EXPECT_EQ(RunDriver(platform), 1);
  EXPECT_EQ(platform.errors,
            "tidewell: MAIL2.DAT: read-only, not removed (Path/File access error)\n");
  EXPECT_NE(platform.console.find("Would delete MAIL1.DAT, 90 days old\r\nFinis\r\n"),
            std::string::npos);
  EXPECT_NE(platform.console.find(expected::PreviewLines(expected::TotalLine(1, 2))),
            std::string::npos);
  EXPECT_TRUE(platform.removed.empty());
}

// A preview tells a file in use as the run would, and never says it would
// delete it: with -k it goes on past it, without it stops there.
TEST(KeepGoing, ADryRunTellsAFileInUse) {
  for (const bool keep_going : {false, true}) {
    FakePlatform platform;
    platform.arguments = {keep_going ? "-kn" : "-n"};
    platform.AddFile("MAIL1.DAT", 2026, 9, 23);
    platform.AddFile("MAIL2.DAT", 2026, 9, 23);
    platform.in_use.insert("MAIL1.DAT");
    EXPECT_EQ(RunDriver(platform), 1) << keep_going;
    EXPECT_EQ(platform.errors,
              "tidewell: MAIL1.DAT: in use by another program, not removed (Permission "
              "denied)\n")
        << keep_going;
    EXPECT_EQ(platform.console.find("Would delete MAIL1.DAT"), std::string::npos) << keep_going;
    EXPECT_EQ(platform.console.find("Would delete MAIL2.DAT, 90 days old\r\n") != std::string::npos,
              keep_going)
        << platform.console;
    if (!keep_going) {
      EXPECT_NE(platform.console.find("\r\nPermission denied in module TIDEWELL at address "
                                      "2C20:009E\r\n"),
                std::string::npos)
          << platform.console;
    }
    EXPECT_TRUE(platform.removed.empty()) << keep_going;
    EXPECT_EQ(platform.claims_held, 0) << keep_going;
  }
}

TEST(KeepGoing, TheLogComesFirstAFailureOfItStopsTheRun) {
  FakePlatform platform;
  platform.arguments = {"--keep-going"};
  platform.AddFile("MAIL1.DAT", 2026, 9, 23).entry.owner_writable = false;
  platform.AddFile("MAIL2.DAT", 2026, 9, 23);
  platform.AddFile("MAIL3.DAT", 2026, 9, 23);
  // The header, the retention line, then MAIL2's deletion line.
  platform.Fail(FakePlatform::Call::kAppend, 3, DosError::kDiskFull);
  EXPECT_EQ(RunDriver(platform), 1);
  EXPECT_EQ(platform.console, expected::kBanner +
                                  "Analyzing Mail Files : 3 \r\n\r\n"
                                  "Disk full in module TIDEWELL at address 2B10:0150\r\n");
  EXPECT_EQ(platform.removed, std::vector<std::string>{"MAIL2.DAT"});
  EXPECT_EQ(platform.Content("TideWell.Log"), kHeader);
}

}  // namespace
}  // namespace tidewell
