#include <gtest/gtest.h>

#include "fake_platform.h"
#include "listing/mail_listing.h"

namespace tidewell {
namespace {

FindRecord RecordFor(const std::string& name, LocalDateTime when, int64_t size) {
  DirectoryEntry entry;
  entry.name = name;
  entry.modified = when;
  entry.size = size;
  FindRecord record;
  FillFindRecord(entry, record);
  return record;
}

TEST(BuildListingEntry, FixedColumns) {
  static const struct {
    const char* name;
    LocalDateTime when;
    int64_t size;
    const char* entry;
  } kCases[] = {
      {"MAIL12.DAT", {1995, 3, 7, 14, 5, 30}, 1234, "MAIL12  .DAT    1234  03-07-95  14:05"},
      {"MAIL.DAT", {1980, 1, 1, 0, 0, 0}, 0, "MAIL    .DAT       0  01-01-80  00:00"},
      {"MAIL1234.DAT", {1999, 12, 31, 23, 59, 58}, 12345678,
       "MAIL1234.DAT12345678  12-31-99  23:59"},
      {"MAIL1.DAT", {1990, 6, 1, 17, 0, 0}, 123456789, "MAIL1   .DAT23456789  06-01-90  17:00"},
      {"MAIL1.DAT", {1990, 6, 1, 16, 0, 0}, 0xFFFFFFFFLL, "MAIL1   .DAT      -1  06-01-90  16:00"},
      {"mail8.dat", {1990, 6, 1, 9, 7, 0}, 5, "mail8   .dat       5  06-01-90  09:07"},
      // From 2000 on the year keeps four digits and the time moves along.
      {"MAIL7.DAT", {2026, 11, 22, 12, 0, 0}, 77, "MAIL7   .DAT      77  11-22-2026  12:00"},
      {"MAIL7.DAT", {2000, 1, 1, 0, 0, 0}, 1, "MAIL7   .DAT       1  01-01-2000  00:00"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BuildListingEntry(RecordFor(c.name, c.when, c.size)), c.entry) << c.entry;
  }
}

TEST(BuildListingEntry, DateWordZeroAndNameBytesBehindTheZero) {
  FindRecord record;  // all zero: date word 0, time word 0
  const std::string name = "MAIL.DAT";
  std::copy(name.begin(), name.end(), record.bytes.begin() + FindRecord::kNameOffset);
  EXPECT_EQ(BuildListingEntry(record), "MAIL    .DAT       0  00-00-80  00:00");
  // After a reset the bytes behind the zero byte are blanks: same entry.
  ResetFindRecord(record);
  std::copy(name.begin(), name.end(), record.bytes.begin() + FindRecord::kNameOffset);
  record.bytes[FindRecord::kNameOffset + name.size()] = 0;
  EXPECT_EQ(BuildListingEntry(record), "MAIL    .DAT       0  00-00-80  00:00");
}

TEST(ResetFindRecord, ClearsFromByteTwentyAndBlanksTheName) {
  FindRecord record;
  record.bytes.fill(0x55);
  ResetFindRecord(record);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(record.bytes[i], 0x55) << i;
  for (size_t i = 20; i < 30; ++i) EXPECT_EQ(record.bytes[i], 0) << i;
  for (size_t i = 30; i < 43; ++i) EXPECT_EQ(record.bytes[i], ' ') << i;
}

TEST(ListMailFiles, SlotsOneToFoundCountInNameOrder) {
  FakePlatform platform;
  platform.AddFile("MAIL2.DAT", 1995, 3, 7);
  platform.AddFile("MAIL1.DAT", 1995, 3, 8);
  platform.AddFile("MAILX.TXT", 1995, 3, 8);
  platform.AddFile("MAIL9.DAT", 1995, 3, 9, EntryKind::kDirectory).entry.size = 4096;
  ListingTable listing(kInitialListingSlots, "untouched");
  int16_t found = -5;
  ListMailFiles(platform, listing, found, "MAIL*.DAT");
  ASSERT_EQ(found, 3);
  EXPECT_EQ(listing[0], "untouched");
  EXPECT_EQ(listing[1], "MAIL1   .DAT       0  03-08-95  12:00");
  EXPECT_EQ(listing[2], "MAIL2   .DAT       0  03-07-95  12:00");
  EXPECT_EQ(listing[3], "MAIL9   .DAT       0  03-09-95  12:00");
  EXPECT_EQ(listing[4], "untouched");
  EXPECT_EQ(platform.directory_reads, 1);
}

TEST(ListMailFiles, NoMatchLeavesTheTableAlone) {
  FakePlatform platform;
  platform.AddFile("NOTES.TXT", 1995, 3, 7);
  ListingTable listing(kInitialListingSlots, "untouched");
  int16_t found = 7;
  ListMailFiles(platform, listing, found, "MAIL*.DAT");
  EXPECT_EQ(found, 0);
  EXPECT_EQ(listing, ListingTable(kInitialListingSlots, "untouched"));
}

TEST(ListMailFiles, TheTableGrowsPastThreeHundred) {
  FakePlatform platform;
  for (int i = 0; i < 400; ++i) platform.AddFile("MAIL" + std::to_string(i) + ".DAT", 1995, 3, 7);
  ListingTable listing(kInitialListingSlots);
  int16_t found = 0;
  ListMailFiles(platform, listing, found, "MAIL*.DAT");
  EXPECT_EQ(found, 400);
  EXPECT_EQ(listing.size(), 401u);
  EXPECT_EQ(listing[400].substr(0, 12), "MAIL99  .DAT");
}

}  // namespace
}  // namespace tidewell
