// --max-delete over the fake platform: the cap as a share of the files
// found, rounded up; files the run keeps anyway do not count; and the cap
// holds at the deletes too, when a file refused at the look could go by
// then.
#include <gtest/gtest.h>

#include "driver/run_driver.h"
#include "expected_log.h"
#include "fake_platform.h"

namespace tidewell {
namespace {

// The clock of the fake is 22 December 2026; 23 September is 90 days back.
FakePlatform::File& AddOld(FakePlatform& platform, const std::string& name) {
  return platform.AddFile(name, 2026, 9, 23);
}

TEST(DeleteCapDecision, AShareOfTheFilesFoundIsRoundedUpToAWholeFile) {
  static const struct {
    const char* cap;
    int found;
    int old;
    bool refused;
  } kCases[] = {
      {"--max-delete=25%", 3, 1, false},     // 0.75 is 1
      {"--max-delete=25%", 4, 1, false},     // 1
      {"--max-delete=25%", 5, 2, false},     // 1.25 is 2
      {"--max-delete=25%", 4, 2, true},      // 1
      {"--max-delete=1%", 1, 1, false},      // 0.01 is 1
      {"--max-delete=1%", 2, 2, true},       // 1
      {"--max-delete=100%", 7, 7, false},    // all
      {"--max-delete=99%", 101, 101, true},  // 99.99 is 100
      {"--max-delete=2", 7, 2, false},      {"--max-delete=2", 7, 3, true},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    platform.arguments = {c.cap};
    for (int i = 1; i <= c.found; ++i) {
      const std::string name = "MAIL" + std::to_string(i) + ".DAT";
      if (i <= c.old) {
        AddOld(platform, name);
      } else {
        platform.AddFile(name, 2026, 12, 20);
      }
    }
    const std::string what = std::string(c.cap) + " of " + std::to_string(c.found) + ", " +
                             std::to_string(c.old) + " old";
    EXPECT_EQ(RunDriver(platform), c.refused ? 25 : 0) << what;
    EXPECT_EQ(platform.removed.size(), c.refused ? 0u : static_cast<size_t>(c.old)) << what;
    EXPECT_EQ(platform.errors.find(" mail files would be deleted, more than ") != std::string::npos,
              c.refused)
        << what << ": " << platform.errors;
    EXPECT_EQ(platform.claims_held, 0) << what;
  }
}

// The refusal names the cap as it was given: a Windows admin who typed
// "/M 25%" reads "/M 25%", not a form of Linux.
TEST(DeleteCapDecision, TheRefusalNamesTheCapAsItWasGiven) {
  static const struct {
    std::vector<std::string> arguments;
    bool windows;
    const char* cap;  // as the line names it
  } kCases[] = {
      {{"--max-delete=1"}, false, "--max-delete=1 allows"},
      {{"--max", "1"}, false, "--max-delete=1 allows"},
      {{"--max-delete=50%"}, false, "--max-delete=50% allows (2)"},
      {{"/M", "1"}, true, "/M 1 allows"},
      {{"/m", "50%"}, true, "/m 50% allows (2)"},
      {{"/M:50%"}, true, "/M:50% allows (2)"},
      {{"/K/M", "1"}, true, "/M 1 allows"},
      {{"--max-delete=1"}, true, "--max-delete=1 allows"},
      // The later one counts, under the name it was given by.
      {{"/M", "9", "--max-delete=1"}, true, "--max-delete=1 allows"},
      {{"--max-delete=9", "/m:1"}, true, "/m:1 allows"},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    if (c.windows) platform.conventions = {true, true};
    platform.arguments = c.arguments;
    AddOld(platform, "MAIL1.DAT");
    AddOld(platform, "MAIL2.DAT");
    AddOld(platform, "MAIL3.DAT");
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(RunDriver(platform), 25) << what;
    EXPECT_EQ(platform.errors, "tidewell: 3 of 3 mail files would be deleted, more than " +
                                   std::string(c.cap) + "; nothing deleted\n")
        << what;
    EXPECT_TRUE(platform.removed.empty()) << what;
  }
}

// A file in use, or read-only, is kept whatever the cap: it does not count.
// The read-only one is kept on purpose, and only its line tells it.
TEST(DeleteCapDecision, FilesTheRunKeepsAnywayDoNotCount) {
  FakePlatform platform;
  platform.arguments = {"-k", "--max-delete=2"};
  AddOld(platform, "MAIL1.DAT");
  AddOld(platform, "MAIL2.DAT");
  AddOld(platform, "MAIL3.DAT");
  AddOld(platform, "MAIL4.DAT").entry.owner_writable = false;
  platform.in_use.insert("MAIL3.DAT");
  EXPECT_EQ(RunDriver(platform), 1);
  EXPECT_EQ(platform.removed, (std::vector<std::string>{"MAIL1.DAT", "MAIL2.DAT"}));
  EXPECT_EQ(platform.errors,
            "tidewell: MAIL3.DAT: in use by another program, not removed (Permission denied)\n");
  EXPECT_EQ(platform.Content("TideWell.Log"),
            expected::FakeBlock(
                "30 (default)",
                expected::KilledLine("MAIL1.DAT", "09-23-2026", 90) +
                    expected::KilledLine("MAIL2.DAT", "09-23-2026", 90) +
                    expected::LeftLine("MAIL3.DAT", "09-23-2026", 90,
                                       "in use by another program, not removed (Permission "
                                       "denied)") +
                    expected::LeftLine("MAIL4.DAT", "09-23-2026", 90, "kept: read-only"),
                2, 4));
}

// MAIL3 is in use at the look and closed by the time of its delete. Within
// the cap it goes; once the cap is reached it is left for the next run,
// told: the run deletes no more than it counted.
TEST(DeleteCapDecision, AFileRefusedAtTheLookGoesAtTheDeleteOnlyWithinTheCap) {
  for (const bool room : {false, true}) {
    FakePlatform platform;
    platform.arguments = {"-k", room ? "--max-delete=3" : "--max-delete=2"};
    AddOld(platform, "MAIL1.DAT");
    AddOld(platform, "MAIL2.DAT");
    AddOld(platform, "MAIL3.DAT");
    platform.in_use_for_claims["MAIL3.DAT"] = 1;
    // Left past the cap, an old file is told, and the run does not end as
    // a clean one.
    EXPECT_EQ(RunDriver(platform), room ? 0 : 1) << room << platform.errors;
    EXPECT_EQ(platform.errors,
              room ? ""
                   : "tidewell: MAIL3.DAT: not removed, it could not go when the run counted "
                     "what the cap allows, and the run deletes no more; left for the next run\n")
        << room;
    std::vector<std::string> removed = {"MAIL1.DAT", "MAIL2.DAT"};
    if (room) removed.push_back("MAIL3.DAT");
    EXPECT_EQ(platform.removed, removed) << room;
    EXPECT_NE(platform.Content("TideWell.Log").find(expected::TotalLine(room ? 3 : 2, 3)),
              std::string::npos)
        << room << platform.Content("TideWell.Log");
    // The block names the file left past the cap, and why.
    EXPECT_EQ(
        platform.Content("TideWell.Log")
                .find(expected::LeftLine(
                    "MAIL3.DAT", "09-23-2026", 90,
                    "not removed, it could not go when the run counted what the cap allows, and "
                    "the run deletes no more; left for the next run")) != std::string::npos,
        !room)
        << room << platform.Content("TideWell.Log");
  }
}

// A file refused at the look that could go at its delete takes only the
// room that the counted files after it leave: the cap holds, whatever
// order they come in.
TEST(DeleteCapDecision, AFileRefusedAtTheLookNeverTakesTheRoomOfACountedOne) {
  FakePlatform platform;
  platform.arguments = {"-k", "--max-delete=2"};
  AddOld(platform, "MAIL1.DAT");
  AddOld(platform, "MAIL2.DAT");
  AddOld(platform, "MAIL3.DAT");
  platform.in_use_for_claims["MAIL2.DAT"] = 1;
  EXPECT_EQ(RunDriver(platform), 1) << platform.errors;
  EXPECT_EQ(platform.removed, (std::vector<std::string>{"MAIL1.DAT", "MAIL3.DAT"}));
  EXPECT_EQ(platform.errors,
            "tidewell: MAIL2.DAT: not removed, it could not go when the run counted what the cap "
            "allows, and the run deletes no more; left for the next run\n");
}

// Without -k the run stops at the first file it cannot delete: only the
// files before it count, and within the cap they go before the stop, as
// without the cap.
TEST(DeleteCapDecision, WithoutKeepGoingTheLookEndsWhereTheRunWouldStop) {
  for (const char* cap : {"--max-delete=1", "--max-delete=2"}) {
    FakePlatform platform;
    platform.arguments = {cap};
    AddOld(platform, "MAIL1.DAT");
    AddOld(platform, "MAIL2.DAT");
    AddOld(platform, "MAIL3.DAT").entry.owner_writable = false;
    AddOld(platform, "MAIL4.DAT");
    AddOld(platform, "MAIL5.DAT");
    const bool refused = std::string(cap) == "--max-delete=1";
    EXPECT_EQ(RunDriver(platform), refused ? 25 : 1) << cap;
    if (refused) {
      EXPECT_EQ(platform.errors,
                "tidewell: 2 of 5 mail files would be deleted, more than --max-delete=1 allows; "
                "nothing deleted\n");
      EXPECT_TRUE(platform.removed.empty());
    } else {
      EXPECT_EQ(platform.errors,
                "tidewell: MAIL3.DAT: read-only, not removed (Path/File access error)\n");
      EXPECT_EQ(platform.removed, (std::vector<std::string>{"MAIL1.DAT", "MAIL2.DAT"}));
    }
  }
}

// The look judges each old file as its delete does: by the time stamp
// read under the claim. A file written since the listing (young now) is
// left by the delete, silently, and so not counted by the look: with two
// old files and one written since, a cap of 2 holds. A row for the real
// run and one for the preview, which counts as the real run would.
TEST(DeleteCapDecision, TheLookJudgesAFileByItsTimeStampUnderTheClaim) {
  for (const bool dry_run : {false, true}) {
    const std::string what = dry_run ? "a dry run" : "a real run";
    FakePlatform platform;
    platform.arguments = {"--max-delete=2"};
    if (dry_run) platform.arguments.push_back("-n");
    AddOld(platform, "MAIL1.DAT");
    AddOld(platform, "MAIL2.DAT");
    AddOld(platform, "MAIL3.DAT");
    platform.modified_at_claim["MAIL2.DAT"] = {2026, 12, 22, 9, 0, 0};
    EXPECT_EQ(RunDriver(platform), 0) << what << ": " << platform.errors;
    EXPECT_EQ(platform.errors, "") << what;
    const std::vector<std::string> removed =
        dry_run ? std::vector<std::string>() : std::vector<std::string>({"MAIL1.DAT", "MAIL3.DAT"});
    EXPECT_EQ(platform.removed, removed) << what;
    EXPECT_TRUE(platform.directory.count("MAIL2.DAT")) << what;
  }
}

}  // namespace
}  // namespace tidewell
