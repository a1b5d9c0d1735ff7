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
  FoundEntry found(name);
  found.SetFields(entry);
  FindRecord record;
  found.FillRecord(record);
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
      {"MAIL1234.DAT",
       {1999, 12, 31, 23, 59, 58},
       12345678,
       "MAIL1234.DAT12345678  12-31-99  23:59"},
      {"MAIL1.DAT", {1990, 6, 1, 17, 0, 0}, 123456789, "MAIL1   .DAT23456789  06-01-90  17:00"},
      {"MAIL1.DAT", {1990, 6, 1, 16, 0, 0}, 0xFFFFFFFFLL, "MAIL1   .DAT      -1  06-01-90  16:00"},
      {"mail8.dat", {1990, 6, 1, 9, 7, 0}, 5, "mail8   .dat       5  06-01-90  09:07"},
      // From 2000 on the year keeps four digits and the time moves along.
      {"MAIL7.DAT", {2026, 11, 22, 12, 0, 0}, 77, "MAIL7   .DAT      77  11-22-2026  12:00"},
      {"MAIL7.DAT", {2000, 1, 1, 0, 0, 0}, 1, "MAIL7   .DAT       1  01-01-2000  00:00"},
  };
  for (const auto& c : kCases) {
    const FindRecord record = RecordFor(c.name, c.when, c.size);
    EXPECT_EQ(BuildListingEntry(record), c.entry) << c.entry;
    // The date text made alone is the line's, from column 23 to its blank.
    const std::string_view line(c.entry);
    const ListingTable table({FoundEntry::OfRecord(record)});
    EXPECT_EQ(table.DateText(1).view(), line.substr(22, line.find(' ', 22) - 22)) << c.entry;
  }
}

TEST(BuildListingEntry, DateWordZeroAndNameBytesBehindTheZero) {
  FindRecord record;  // all zero: date word 0, time word 0
  const std::string name = "MAIL.DAT";
  std::copy(name.begin(), name.end(), record.bytes.begin() + FindRecord::kNameOffset);
  EXPECT_EQ(BuildListingEntry(record), "MAIL    .DAT       0  00-00-80  00:00");
  // Blanks behind the zero byte, as a record holds after an earlier name:
  // same entry.
  std::fill_n(record.bytes.begin() + FindRecord::kNameOffset, FindRecord::kNameLength, ' ');
  std::copy(name.begin(), name.end(), record.bytes.begin() + FindRecord::kNameOffset);
  record.bytes[FindRecord::kNameOffset + name.size()] = 0;
  EXPECT_EQ(BuildListingEntry(record), "MAIL    .DAT       0  00-00-80  00:00");
}

// The table keeps each file in its compact form, and a slot's text is made
// from it as the record's would be.
TEST(BuildListingEntry, TheFoundEntryGivesTheRecordsText) {
  for (const char* name : {"MAIL12.DAT", "MAIL.DAT", "MAIL1234.DAT", "mail8.dat", "MAIL!.DAT"}) {
    const FindRecord record = RecordFor(name, {1995, 3, 7, 14, 5, 30}, 1234);
    const FoundEntry found = FoundEntry::OfRecord(record);
    EXPECT_EQ(found.name(), name);
    EXPECT_EQ(BuildListingEntry(found), BuildListingEntry(record)) << name;
    ListingTable table;
    table.Append(found);
    EXPECT_EQ(table[1], BuildListingEntry(record)) << name;
  }
}

TEST(ListMailFiles, SlotsOneToFoundCountInNameOrder) {
  FakePlatform platform;
  platform.AddFile("MAIL2.DAT", 1995, 3, 7);
  platform.AddFile("MAIL1.DAT", 1995, 3, 8);
  platform.AddFile("MAILX.TXT", 1995, 3, 8);
  platform.AddFile("MAIL9.DAT", 1995, 3, 9, EntryKind::kDirectory).entry.size = 4096;
  ListingTable listing;
  listing.Append(FoundEntry("MAIL0.DAT"));  // of an earlier listing: replaced
  int32_t found = -5;
  ListMailFiles(platform, listing, found, "MAIL*.DAT");
  ASSERT_EQ(found, 3);
  ASSERT_EQ(listing.size(), 3u);
  EXPECT_EQ(listing[1], "MAIL1   .DAT       0  03-08-95  12:00");
  EXPECT_EQ(listing[2], "MAIL2   .DAT       0  03-07-95  12:00");
  EXPECT_EQ(listing[3], "MAIL9   .DAT       0  03-09-95  12:00");
  EXPECT_EQ(platform.directory_reads, 1);
}

TEST(ListMailFiles, NoMatchGivesAnEmptyTable) {
  FakePlatform platform;
  platform.AddFile("NOTES.TXT", 1995, 3, 7);
  ListingTable listing;
  int32_t found = 7;
  ListMailFiles(platform, listing, found, "MAIL*.DAT");
  EXPECT_EQ(found, 0);
  EXPECT_EQ(listing.size(), 0u);
}

// However many match: past 300 slots and past what a 16-bit count holds,
// every one in byte order of the names.
TEST(ListMailFiles, EveryMatchIsListed) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (const int files : {400, 32767 + 2}) {
    FakePlatform platform;
    for (int i = 0; i < files; ++i) {
      std::string name = "MAIL";
      for (int n = i, place = 0; place < 4; ++place, n /= 36) name += kDigits[n % 36];
      platform.AddFile(name + ".DAT", 1995, 3, 7);
    }
    ListingTable listing;
    int32_t found = 0;
    ListMailFiles(platform, listing, found, "MAIL*.DAT");
    EXPECT_EQ(found, files);
    ASSERT_EQ(listing.size(), static_cast<size_t>(files));
    EXPECT_EQ(listing[1].substr(0, 12), "MAIL0000.DAT");
    for (size_t slot = 2; slot <= listing.size(); ++slot) {
      ASSERT_LT(listing[slot - 1].substr(0, 12), listing[slot].substr(0, 12)) << slot;
    }
  }
}

}  // namespace
}  // namespace tidewell
