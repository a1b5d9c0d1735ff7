// The run's log over the fake platform: where its block starts (after an
// end-of-file mark, a torn line), which file is the log, the stops of its
// open, the form of each of its lines, and its close. A close that fails is one
// of the stops in failure_sites_test.cpp; the retention line from the command
// tail, in run_driver_test.cpp's table.
#include <gtest/gtest.h>

#include "expected_log.h"

#include "driver/run_log.h"
#include "fake_platform.h"
#include "text/fatal_stop.h"

namespace tidewell {
namespace {

// The block's first line lands where the log says it should.
// A run's log opened, given one line and closed.
void OpenWriteOneLineAndClose(FakePlatform& platform) {
  RunLog log;
  NameReading directory;
  ASSERT_FALSE(log.Open(platform, directory));
  ASSERT_FALSE(log.WriteSeparator());
  ASSERT_FALSE(log.CloseAtRunEnd());
}

std::string AfterOpeningAndOneLine(FakePlatform& platform) {
  OpenWriteOneLineAndClose(platform);
  return platform.Content("TideWell.Log");
}

const std::string& kSeparator = expected::kSeparatorLine;

TEST(OpenRunLog, WritingPositionAndEndOfFileMarks) {
  const std::string old_block(200, 'o');
  static const struct {
    const char* what;
    std::string before;
    std::string after;
  } kCases[] = {
      {"empty log", "", kSeparator},
      {"plain log", "old\r\n", "old\r\n" + kSeparator},
      {"mark as last byte", "old\r\n\x1A", "old\r\n" + kSeparator},
      {"two marks", "old\x1A mid\x1A", "old" + kSeparator},
      {"mark with bytes behind it", "old\r\n\x1Astale bytes", "old\r\n" + kSeparator},
      {"mark far back", "x\x1A" + old_block + "\r\n", "x\x1A" + old_block + "\r\n" + kSeparator},
      {"torn last line", "old\r\n- Kil", "old\r\n- Kil\r\n" + kSeparator},
      {"no line end at all", "x\x1A" + old_block, "x\x1A" + old_block + "\r\n" + kSeparator},
      {"unix line end", "old\n", "old\n" + kSeparator},
      {"carriage return alone", "old\r", "old\r\r\n" + kSeparator},
      {"text before a mark stays as it is", "old\x1A", "old" + kSeparator},
      {"mark just inside the last 128", "x\x1A" + std::string(127, 'o'), "x" + kSeparator},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    platform.directory["TideWell.Log"].content = c.before;
    EXPECT_EQ(AfterOpeningAndOneLine(platform), c.after) << c.what;
  }
}

TEST(OpenRunLog, AMissingLogIsCreatedUnderItsOwnName) {
  FakePlatform platform;
  EXPECT_EQ(AfterOpeningAndOneLine(platform), kSeparator);
  EXPECT_EQ(platform.open_handles, 0);
}

TEST(OpenRunLog, ALogOfAnotherCaseIsTheLog) {
  for (const char* name : {"TIDEWELL.LOG", "tidewell.log", "TideWELL.log"}) {
    FakePlatform platform;
    platform.AddFile(name, 1995, 9, 9).content = "dos\r\n";
    OpenWriteOneLineAndClose(platform);
    EXPECT_EQ(platform.Content(name), "dos\r\n" + kSeparator) << name;
    EXPECT_EQ(platform.directory.count("TideWell.Log"), 0u) << name;
  }
}

// Names that only start or end like the log's, as logrotate and editors
// leave them, are other files: the log is made anew beside them.
TEST(OpenRunLog, ANameThatOnlyStartsOrEndsAsTheLogsIsNoLog) {
  for (const char* name : {"TideWell.Log.1", "tidewell.log~", "TideWell.Lo", "XTideWell.Log"}) {
    FakePlatform platform;
    platform.AddFile(name, 1995, 9, 9).content = "old\r\n";
    OpenWriteOneLineAndClose(platform);
    EXPECT_EQ(platform.Content(name), "old\r\n") << name;
    EXPECT_EQ(platform.Content("TideWell.Log"), kSeparator) << name;
  }
}

TEST(OpenRunLog, OfTwoLogsInOtherCapitalsTheFirstInDirectoryOrder) {
  // What a Samba client and the Windows build open under the log's name is
  // the first in directory order, not the smallest by bytes.
  static const struct {
    std::vector<std::string> order;
    const char* appended_to;
  } kCases[] = {
      {{"tideWell.Log", "Tidewell.log"}, "tideWell.Log"},
      {{"Tidewell.log", "tideWell.Log"}, "Tidewell.log"},
      {{"TIDEWELL.LOG", "tidewell.log", "TideWELL.log"}, "TIDEWELL.LOG"},
      {{"tidewell.log", "TIDEWELL.LOG"}, "tidewell.log"},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    for (const std::string& name : c.order) platform.AddFile(name, 1995, 9, 9).content = "dos\r\n";
    platform.directory_order = c.order;
    OpenWriteOneLineAndClose(platform);
    for (const std::string& name : c.order) {
      EXPECT_EQ(platform.Content(name),
                name == c.appended_to ? "dos\r\n" + kSeparator : std::string("dos\r\n"))
          << c.order.front() << " first: " << name;
    }
    EXPECT_EQ(platform.directory.count("TideWell.Log"), 0u) << c.order.front();
  }
}

TEST(OpenRunLog, RefusalsEndTheRunWithTheirFailure) {
  static const struct {
    const char* what;
    DosError open_error;    // on the open of the existing name
    DosError create_error;  // when the log is missing
    int failure;
  } kCases[] = {
      {"access denied", DosError::kAccessDenied, DosError::kNone, kPathFileAccessError},
      {"sharing", DosError::kSharingViolation, DosError::kNone, kPermissionDenied},
      {"lock", DosError::kLockViolation, DosError::kNone, kPermissionDenied},
      {"path not found", DosError::kPathNotFound, DosError::kNone, kPathNotFound},
      {"too many open", DosError::kTooManyOpenFiles, DosError::kNone, kPathFileAccessError},
      {"create: directory full", DosError::kNone, DosError::kDirectoryFull, kTooManyFiles},
      {"create: not found", DosError::kNone, DosError::kFileNotFound, kFileNotFound},
      {"create: access denied", DosError::kNone, DosError::kAccessDenied, kPathFileAccessError},
      {"create: path not found", DosError::kNone, DosError::kPathNotFound, kPathFileAccessError},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    if (c.open_error != DosError::kNone) {
      platform.directory["TideWell.Log"].content = "keep";
      platform.open_errors["TideWell.Log"] = c.open_error;
    }
    platform.create_error = c.create_error;
    RunLog log;
    NameReading directory;
    const Stop stop = log.Open(platform, directory);
    ASSERT_TRUE(stop.has_value()) << c.what;
    EXPECT_EQ(stop->failure, c.failure) << c.what;
    EXPECT_FALSE(log.is_open()) << c.what;
  }
}

// The first line of a log that is new or empty is the whole file: what the
// disk took of it is the file's size, and all of it goes again.
TEST(OpenRunLog, AFirstLineTheDiskTakesOnlyInPartLeavesTheLogEmpty) {
  static const struct {
    const char* what;
    bool exists;
  } kCases[] = {
      {"a new log", false},
      {"an empty log", true},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    if (c.exists) platform.directory["TideWell.Log"].content = "";
    RunLog log;
    NameReading directory;
    ASSERT_FALSE(log.Open(platform, directory));
    platform.Fail(FakePlatform::Call::kAppend, 1, DosError::kDiskFull).takes = 5;
    const Stop stop = log.WriteSeparator();
    ASSERT_TRUE(stop.has_value()) << c.what;
    EXPECT_EQ(stop->failure, kDiskFull) << c.what;
    EXPECT_EQ(platform.Content("TideWell.Log"), "") << c.what;
  }
}

TEST(RunLogLines, EveryLineInItsForm) {
  FakePlatform platform;
  platform.clock = ClockReading{{1995, 9, 9, 14, 3, 27}, 0};
  RunLog log;
  NameReading directory;
  ASSERT_FALSE(log.Open(platform, directory));
  ASSERT_FALSE(log.WriteHeader(platform.Now()));
  ASSERT_FALSE(log.WriteRetention(30, false));
  ASSERT_FALSE(log.WriteDeletion("MAIL12.DAT", "03-07-95", 186));
  ASSERT_FALSE(log.WriteDeletion("MAIL1234.DAT", "03-07-95", 0));
  ASSERT_FALSE(log.WriteDeletion("MAIL.DAT", "11-22-2026", 30));
  ASSERT_FALSE(log.WriteSummary(1, 4));
  platform.clock.second = 28;
  ASSERT_FALSE(log.WriteEnd(platform.Now()));
  ASSERT_FALSE(log.WriteSeparator());
  ASSERT_FALSE(log.CloseAtRunEnd());
  EXPECT_EQ(platform.Content("TideWell.Log"),
            expected::LogBlock("09-09-1995 @ 14:03:27", "30 (default)",
                               expected::KilledLine("MAIL12.DAT", "03-07-95", 186) +
                                   expected::KilledLine("MAIL1234.DAT", "03-07-95", 0) +
                                   expected::KilledLine("MAIL.DAT", "11-22-2026", 30),
                               expected::TotalLine(1, 4), "09-09-1995 @ 14:03:28"));
}

// Only a count shows this: a sync changes no byte of the fake's log, and
// one after each line would make a run slow without changing what it writes.
TEST(CloseRunLog, TheLogIsPutOnTheDiskOnceARun) {
  FakePlatform platform;
  RunLog log;
  NameReading directory;
  ASSERT_FALSE(log.Open(platform, directory));
  ASSERT_FALSE(log.WriteHeader(platform.Now()));
  ASSERT_FALSE(log.WriteRetention(30, false));
  ASSERT_FALSE(log.WriteSeparator());
  EXPECT_EQ(platform.syncs, 0);
  ASSERT_FALSE(log.CloseAtRunEnd());
  EXPECT_EQ(platform.syncs, 1);
}

}  // namespace
}  // namespace tidewell
