// --keep-going: a mail file that the delete refuses is told and left, the
// pass goes on and the run ends with exit status 1; the log's own failures
// stop the run all the same. And -C: every directory entered before
// anything is shown or touched.
#include <gtest/gtest.h>

#include "driver/run_driver.h"
#include "expected_texts.h"
#include "fake_platform.h"

namespace tidewell {
namespace {

const std::string kHeader =
    "* TideWell Runtime : 12-22-2026 @ 09:30:00\r\n"
    "* Maximum Days Before Deletion : 30 (default)\r\n";
const std::string kTrailer =
    "* TideWell Endtime : 12-22-2026 @ 09:30:00\r\n" + expected::kSeparatorLine;

std::string Killed(const char* name) {
  return "- Killed : " + std::string(name) + std::string(13 - std::string(name).size(), ' ') +
         "09-23-2026  90 Days Old\r\n";
}

// MAIL1, MAIL2 and MAIL3, all 90 days old; MAIL2 is the one in the way.
enum class InTheWay {
  kReadOnly,
  kDirectory,
  kRemoveRefused,
  kGoneMeanwhile,
  kInUse,            // held open by another program, seen at the look
  kInUseAtTheDelete  // opened between the look and the delete (Windows)
};

TEST(KeepGoing, TheFileInTheWayIsToldAndTheOthersGo) {
  static const struct {
    InTheWay what;
    const char* error_line;
  } kCases[] = {
      {InTheWay::kReadOnly,
       "tidewell: MAIL2.DAT: read-only, not removed (Path/File access error)\n"},
      {InTheWay::kDirectory, "tidewell: MAIL2.DAT: is a directory, not removed (File not found)\n"},
      {InTheWay::kRemoveRefused,
       "tidewell: MAIL2.DAT: cannot be removed, access denied (Path/File access error)\n"},
      {InTheWay::kGoneMeanwhile,
       "tidewell: MAIL2.DAT: no longer there, not removed (File not found)\n"},
      {InTheWay::kInUse,
       "tidewell: MAIL2.DAT: in use by another program, not removed (Permission denied)\n"},
      {InTheWay::kInUseAtTheDelete,
       "tidewell: MAIL2.DAT: in use by another program, not removed (Permission denied)\n"},
  };
  for (const auto& c : kCases) {
    const int what = static_cast<int>(c.what);
    for (const bool keep_going : {false, true}) {
      FakePlatform platform;
      if (keep_going) platform.arguments = {"-k"};
      for (const char* name : {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT"}) {
        platform.AddFile(name, 2026, 9, 23);
      }
      FakePlatform::File& in_the_way = platform.directory["MAIL2.DAT"];
      switch (c.what) {
        case InTheWay::kReadOnly:
          in_the_way.entry.owner_writable = false;
          break;
        case InTheWay::kDirectory:
          in_the_way.entry.kind = EntryKind::kDirectory;
          break;
        case InTheWay::kRemoveRefused:
          platform.remove_errors["MAIL2.DAT"] = DosError::kAccessDenied;
          break;
        case InTheWay::kGoneMeanwhile:
          platform.remove_errors["MAIL2.DAT"] = DosError::kFileNotFound;
          break;
        case InTheWay::kInUse:
          platform.in_use.insert("MAIL2.DAT");
          break;
        case InTheWay::kInUseAtTheDelete:
          platform.in_use.insert("MAIL2.DAT");
          platform.in_use_seen = false;
          break;
      }
      platform.stdout_redirected = false;  // the line on standard error all the same
      EXPECT_EQ(RunDriver(platform), 1) << what << keep_going;
      const std::string log = platform.Content("TideWell.Log");
      if (keep_going) {
        EXPECT_EQ(platform.errors, c.error_line) << what;
        EXPECT_EQ(platform.console, expected::kBanner + "Analyzing Mail Files : 3 \r\nFinis\r\n")
            << what;
        EXPECT_EQ(log, kHeader + Killed("MAIL1.DAT") + Killed("MAIL3.DAT") +
                           "+ Total 2/3 deleted this run\r\n" + kTrailer)
            << what;
        EXPECT_EQ(platform.removed, (std::vector<std::string>{"MAIL1.DAT", "MAIL3.DAT"})) << what;
        EXPECT_EQ(platform.keys_waited, 0) << what;
      } else {
        // The first such file stops the run, as it always has, and standard
        // error names it, on a terminal as elsewhere.
        EXPECT_EQ(platform.errors, c.error_line) << what;
        EXPECT_EQ(log, kHeader + Killed("MAIL1.DAT")) << what;
        EXPECT_EQ(platform.removed, std::vector<std::string>{"MAIL1.DAT"}) << what;
      }
      EXPECT_EQ(platform.claims_held, 0) << what << keep_going;
    }
  }
}

TEST(KeepGoing, ADryRunTellsWhatTheRunWouldLeave) {
  FakePlatform platform;
  platform.arguments = {"-kn"};
  platform.AddFile("MAIL1.DAT", 2026, 9, 23);
  platform.AddFile("MAIL2.DAT", 2026, 9, 23).entry.owner_writable = false;
  EXPECT_EQ(RunDriver(platform), 1);
  EXPECT_EQ(platform.errors, "tidewell: MAIL2.DAT: read-only, not removed (Path/File access error)\n");
  EXPECT_NE(platform.console.find("Would delete MAIL1.DAT, 90 days old\r\nFinis\r\n"),
            std::string::npos);
  EXPECT_NE(platform.console.find("  | + Total 1/2 deleted this run\r\n"), std::string::npos);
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
    EXPECT_EQ(platform.console.find("Would delete MAIL2.DAT, 90 days old\r\n") !=
                  std::string::npos,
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

TEST(RunDirectory, EveryDirectoryIsEnteredBeforeAnythingElse) {
  FakePlatform platform;
  platform.arguments = {"-C", "/srv", "7", "--directory=brix/mail"};
  platform.AddFile("MAIL1.DAT", 2026, 9, 23);
  EXPECT_EQ(RunDriver(platform), 0);
  EXPECT_EQ(platform.entered, (std::vector<std::string>{"/srv", "brix/mail"}));
  EXPECT_EQ(platform.removed, std::vector<std::string>{"MAIL1.DAT"});
}

TEST(RunDirectory, ADirectoryThatCannotBeEnteredLeavesEverythingAsItWas) {
  FakePlatform platform;
  platform.arguments = {"-C", "/srv", "-C", "nope", "-C", "later"};
  platform.enter_errors["nope"] = DosError::kPathNotFound;
  platform.AddFile("MAIL1.DAT", 2026, 9, 23);
  // Not even the key wait of a person at the console.
  platform.stdout_redirected = false;
  platform.stdin_redirected = false;
  EXPECT_EQ(RunDriver(platform), 1);
  EXPECT_EQ(platform.errors, "tidewell: nope: cannot enter (No such file or directory)\n");
  EXPECT_EQ(platform.console, "");
  EXPECT_EQ(platform.keys_waited, 0);
  EXPECT_EQ(platform.entered, std::vector<std::string>{"/srv"});
  EXPECT_EQ(platform.directory.size(), 1u);
}

}  // namespace
}  // namespace tidewell
