// RunLog::Write over the fake platform: a line goes out whole in one write,
// a refused write stops the run with its failure, and a line the disk takes
// only in part is cut back off.
#include <gtest/gtest.h>

#include "driver/run_log.h"
#include "fake_platform.h"
#include "text/fatal_stop.h"

namespace tidewell {
namespace {

TEST(LogOutput, AnOpenLineAndItsEndMakeOneLineAndOneWrite) {
  FakePlatform platform;
  RunLog log;
  NameReading directory;
  log.Open(platform, directory);
  // A second write would fail and stop: the line goes in one.
  platform.Fail(FakePlatform::Call::kAppend, 2, DosError::kDiskFull);
  log.Write({"Days :", int32_t{14}}, LineEnd::kOpen);
  EXPECT_EQ(platform.Content("TideWell.Log"), "");
  log.Write({"(note)"}, LineEnd::kEnd);
  EXPECT_EQ(platform.Content("TideWell.Log"), "Days : 14 (note)\r\n");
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
    log.Open(platform, directory);
    platform.Fail(FakePlatform::Call::kAppend, 1, c.error);
    try {
      log.Write({"line"}, LineEnd::kEnd);
      ADD_FAILURE() << static_cast<int>(c.error);
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.failure, c.failure) << static_cast<int>(c.error);
    }
  }
}

TEST(LogOutput, ALineTheDiskTakesOnlyInPartIsCutBackOff) {
  FakePlatform platform;
  platform.directory["TideWell.Log"].content = "earlier\r\n";
  RunLog log;
  NameReading directory;
  log.Open(platform, directory);
  platform.Fail(FakePlatform::Call::kAppend, 1, DosError::kDiskFull).takes = 5;
  EXPECT_THROW(log.Write({"- Killed : MAIL1.DAT"}, LineEnd::kEnd), FatalStop);
  EXPECT_EQ(platform.Content("TideWell.Log"), "earlier\r\n");
}

}  // namespace
}  // namespace tidewell
