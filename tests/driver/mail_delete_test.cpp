// The DOS delete rules as values: what the delete of one file came to, its
// stop in the outcome, never thrown.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver/mail_delete.h"
#include "fake_platform.h"

namespace tidewell {
namespace {

TEST(MailDelete, EachRefusalIsTheOutcomesStop) {
  static const struct {
    const char* what;
    std::function<void(FakePlatform::File&)> set_up;
    int failure;  // 0: removed
    const char* cause;
    const char* kept;
  } kCases[] = {
      {"an ordinary file", [](FakePlatform::File&) {}, 0, "", ""},
      {"read-only", [](FakePlatform::File& f) { f.entry.owner_writable = false; },
       kPathFileAccessError, "read-only, not removed", "read-only"},
      {"a directory", [](FakePlatform::File& f) { f.entry.kind = EntryKind::kDirectory; },
       kFileNotFound, "is a directory, not removed", ""},
      {"a FIFO", [](FakePlatform::File& f) { f.entry.kind = EntryKind::kOther; }, kFileNotFound,
       "is not a regular file (a FIFO, device or socket), not removed", ""},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    c.set_up(platform.AddFile("MAIL1.DAT", 2026, 1, 1));
    const DeletionOutcome outcome = DeleteMailFile(platform, platform, "MAIL1.DAT", {});
    if (c.failure == 0) {
      EXPECT_FALSE(outcome.stop) << c.what;
      EXPECT_EQ(platform.removed, std::vector<std::string>{"MAIL1.DAT"}) << c.what;
      continue;
    }
    ASSERT_TRUE(outcome.stop) << c.what;
    EXPECT_EQ(outcome.stop->failure, c.failure) << c.what;
    EXPECT_EQ(outcome.stop->cause, c.cause) << c.what;
    EXPECT_EQ(outcome.stop->kept, c.kept) << c.what;
    EXPECT_FALSE(outcome.stop->ends_run) << c.what;
    EXPECT_TRUE(platform.removed.empty()) << c.what;
  }
}

// A preview goes on past a file that is gone since the listing; a real run
// stops at it.
TEST(MailDelete, AFileGoneIsNoStopForAPreviewOnly) {
  FakePlatform platform;
  DeletionRequest preview;
  preview.remove = false;
  const DeletionOutcome previewed = DeleteMailFile(platform, platform, "MAIL1.DAT", preview);
  EXPECT_FALSE(previewed.stop);
  EXPECT_FALSE(previewed.there);

  const DeletionOutcome deleted = DeleteMailFile(platform, platform, "MAIL1.DAT", {});
  ASSERT_TRUE(deleted.stop);
  EXPECT_EQ(deleted.stop->failure, kFileNotFound);
  EXPECT_EQ(deleted.stop->cause, "no longer there, not removed");
}

// A file written since the listing is left, silently, as a young one.
TEST(MailDelete, AFileNoLongerOldIsLeftWithoutAStop) {
  FakePlatform platform;
  platform.AddFile("MAIL1.DAT", 2026, 1, 1);
  DeletionRequest request;
  request.still_old = [](const DirectoryEntry&) { return false; };
  const DeletionOutcome outcome = DeleteMailFile(platform, platform, "MAIL1.DAT", request);
  EXPECT_FALSE(outcome.stop);
  EXPECT_TRUE(outcome.young);
  EXPECT_TRUE(platform.removed.empty());
}

TEST(DeletionName, BaseBeforeItsFirstBlankAndTheListedExtension) {
  EXPECT_EQ(DeletionName("MAIL12  .DAT"), "MAIL12.DAT");
  EXPECT_EQ(DeletionName("MAIL    .DAT"), "MAIL.DAT");
  EXPECT_EQ(DeletionName("MAIL1234.DAT"), "MAIL1234.DAT");
  EXPECT_EQ(DeletionName("mail8   .dat"), "mail8.dat");
}

}  // namespace
}  // namespace tidewell
