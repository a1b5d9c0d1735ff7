// The run log's writes over the fake platform: a line goes out whole in one
// write, a refused write returns the stop with its failure, and a line the
// disk takes only in part is cut back off.
#include <gtest/gtest.h>

#include "driver/run_log.h"
#include "expected_log.h"
#include "fake_platform.h"
#include "text/fatal_stop.h"

namespace tidewell {
namespace {

TEST(LogOutput, AnOpenLineAndItsEndMakeOneLineAndOneWrite) {
  FakePlatform platform;
  RunLog log;
  NameReading directory;
  ASSERT_FALSE(log.Open(platform, directory));
  // The retention line is written in two parts: a second write would fail
  // and stop, so the line goes in one.
  platform.Fail(FakePlatform::Call::kAppend, 2, DosError::kDiskFull);
  ASSERT_FALSE(log.WriteRetention(14, true));
  EXPECT_EQ(platform.Content("TideWell.Log"), expected::RetentionLine("14 (from commandline)"));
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
    RunLog log;
    NameReading directory;
    ASSERT_FALSE(log.Open(platform, directory));
    platform.Fail(FakePlatform::Call::kAppend, 1, c.error);
    const Stop stop = log.WriteSeparator();
    ASSERT_TRUE(stop.has_value()) << static_cast<int>(c.error);
    EXPECT_EQ(stop->failure, c.failure) << static_cast<int>(c.error);
  }
}

TEST(LogOutput, ALineTheDiskTakesOnlyInPartIsCutBackOff) {
  FakePlatform platform;
  platform.directory["TideWell.Log"].content = "earlier\r\n";
  RunLog log;
  NameReading directory;
  ASSERT_FALSE(log.Open(platform, directory));
  platform.Fail(FakePlatform::Call::kAppend, 1, DosError::kDiskFull).takes = 5;
  EXPECT_TRUE(log.WriteDeletion("MAIL1.DAT", "01-01-26", 100).has_value());
  EXPECT_EQ(platform.Content("TideWell.Log"), "earlier\r\n");
}

}  // namespace
}  // namespace tidewell
