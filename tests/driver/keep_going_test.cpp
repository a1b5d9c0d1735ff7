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

// A file kept for its marks is kept quietly, its line in the preview; one
// the run fails at is told, with its line too.
TEST(KeepGoing, ADryRunTellsWhatTheRunWouldLeave) {
  for (const bool marked : {true, false}) {
    FakePlatform platform;
    platform.arguments = {"-kn"};
    platform.AddFile("MAIL1.DAT", 2026, 9, 23);
    FakePlatform::File& in_the_way = platform.AddFile("MAIL2.DAT", 2026, 9, 23);
    if (marked) {
      in_the_way.entry.owner_writable = false;
    } else {
      in_the_way.entry.kind = EntryKind::kDirectory;
    }
    EXPECT_EQ(RunDriver(platform), marked ? 0 : 1) << marked;
    EXPECT_EQ(platform.errors,
              marked ? "" : "tidewell: MAIL2.DAT: is a directory, not removed (File not found)\n")
        << marked;
    EXPECT_NE(platform.console.find("Would delete MAIL1.DAT, 90 days old\r\nFinis\r\n"),
              std::string::npos)
        << marked;
    EXPECT_NE(platform.console.find(expected::PreviewLines(
                  expected::LeftLine(
                      "MAIL2.DAT", "09-23-2026", 90,
                      marked ? "kept: read-only" : "is a directory, not removed (File not found)") +
                  expected::TotalLine(1, 2))),
              std::string::npos)
        << marked << platform.console;
    EXPECT_TRUE(platform.removed.empty()) << marked;
  }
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
  // The header, the retention line, MAIL1's line, then MAIL2's deletion
  // line.
  platform.Fail(FakePlatform::Call::kAppend, 4, DosError::kDiskFull);
  EXPECT_EQ(RunDriver(platform), 1);
  EXPECT_EQ(platform.console, expected::kBanner +
                                  "Analyzing Mail Files : 3 \r\n\r\n"
                                  "Disk full in module TIDEWELL at address 2B10:0150\r\n");
  EXPECT_EQ(platform.removed, std::vector<std::string>{"MAIL2.DAT"});
  EXPECT_EQ(platform.Content("TideWell.Log"),
            kHeader + expected::LeftLine("MAIL1.DAT", "09-23-2026", 90, "kept: read-only"));
}

}  // namespace
}  // namespace tidewell
