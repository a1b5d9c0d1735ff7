/*
 * Tests the DOS find-first and find-next search over a fake directory, along with the packing it
 * relies on. FindFirst reads the directory, looks up the names that match and leaves the sorted
 * entries in a SearchState; FindNext then steps through that state, filling a FindRecord for each
 * match. The smaller tests cover the date and time words, the attribute byte and FoundEntry, the
 * compact form in which a match is kept. Results are DOS codes: 0 for success, 2 for no match, 3
 * for a directory or entry that cannot be read, 18 for no more entries.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_platform.h"
#include "search/dos_search.h"

namespace tidewell {
namespace {

// Reads up to the name's zero byte, so the record must hold a terminated name.
std::string RecordName(const FindRecord& record) {
  return std::string(reinterpret_cast<const char*>(record.bytes.data()) + FindRecord::kNameOffset);
}

// The date word holds years since 1980, month and day; the time word holds hours, minutes and
// seconds halved, so 1995 packs as 15 and 30 seconds as 15. Out of range, both words are clamped
// together: the last second of 1979 becomes midnight on 1 January 1980, not 23:59 on that day, and
// 2108 becomes the last moment of 2107.
TEST(DosWords, PackedAndClampedToTheirRange) {
  static const struct {
    LocalDateTime when;
    uint16_t date_word;
    uint16_t time_word;
  } kCases[] = {
      {{1995, 3, 7, 14, 5, 30}, (15 << 9) | (3 << 5) | 7, (14 << 11) | (5 << 5) | 15},
      {{1980, 1, 1, 0, 0, 0}, (1 << 5) | 1, 0},
      {{1979, 12, 31, 23, 59, 59}, (1 << 5) | 1, 0},
      {{2107, 12, 31, 23, 59, 59}, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {{2108, 1, 1, 0, 0, 0}, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DosDateWord(c.when), c.date_word) << c.when.year;
    EXPECT_EQ(DosTimeWord(c.when), c.time_word) << c.when.year;
  }
}

// Read-only comes from either source, a cleared owner write bit or the kept attribute, and having
// both changes nothing. The kind adds its own bit: directory for a directory, system for a FIFO,
// device or socket. Kept attributes are combined with that bit rather than replacing it.
TEST(DosAttribute, FromTheKindOfEntryAndTheAttributesKept) {
  static const struct {
    const char* what;
    EntryKind kind;
    bool owner_writable;
    bool read_only, hidden, system, archive;
    uint8_t attribute;
  } kCases[] = {
      {"plain file", EntryKind::kRegular, true, false, false, false, false, 0},
      {"write bit clear", EntryKind::kRegular, false, false, false, false, false,
       kAttributeReadOnly},
      {"read-only kept beside the mode", EntryKind::kRegular, true, true, false, false, false,
       kAttributeReadOnly},
      {"both read-only", EntryKind::kRegular, false, true, false, false, false, kAttributeReadOnly},
      {"hidden", EntryKind::kRegular, true, false, true, false, false, kAttributeHidden},
      {"system", EntryKind::kRegular, true, false, false, true, false, kAttributeSystem},
      {"archive", EntryKind::kRegular, true, false, false, false, true, kAttributeArchive},
      {"all four", EntryKind::kRegular, true, true, true, true, true, 0x27},
      {"link", EntryKind::kSymlink, true, false, false, false, false, 0},
      {"directory", EntryKind::kDirectory, true, false, false, false, false, kAttributeDirectory},
      {"hidden directory", EntryKind::kDirectory, true, false, true, false, false,
       kAttributeDirectory | kAttributeHidden},
      {"FIFO, device or socket", EntryKind::kOther, true, false, false, false, false,
       kAttributeSystem},
      {"archived FIFO", EntryKind::kOther, true, false, false, false, true,
       kAttributeSystem | kAttributeArchive},
  };
  for (const auto& c : kCases) {
    DirectoryEntry entry;
    entry.kind = c.kind;
    entry.owner_writable = c.owner_writable;
    entry.read_only = c.read_only;
    entry.hidden = c.hidden;
    entry.system = c.system;
    entry.archive = c.archive;
    EXPECT_EQ(DosAttribute(entry), c.attribute) << c.what;
  }
}

TEST(FindFirst, SortedMatchesOfTheAttributesAskedFor) {
  FakePlatform platform;
  platform.AddFile("MAIL2.DAT", 1995, 1, 1);
  platform.AddFile("MAIL1.DAT", 1995, 1, 1).entry.owner_writable = false;
  platform.AddFile("MAIL3.DAT", 1995, 1, 1, EntryKind::kDirectory);
  platform.AddFile("MAIL4.DAT", 1995, 1, 1, EntryKind::kOther);
  platform.AddFile("NOTES.TXT", 1995, 1, 1);
  // Fits the mask as a plain wildcard, but its base has nine characters, one more than a short
  // name allows, so no case below expects it.
  platform.AddFile("MAILBOXES.DAT", 1995, 1, 1);

  // The asked-for attributes widen the search. With 0x00 the directory MAIL3.DAT and the system
  // entry MAIL4.DAT are left out; 0x10 lets the directory in, and 0x3E both. The read-only
  // MAIL1.DAT is found even with 0x00, because read-only does not exclude an entry.
  const struct {
    uint16_t attributes;
    std::vector<std::string> names;
  } kCases[] = {
      {0x3E, {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT", "MAIL4.DAT"}},
      {0x00, {"MAIL1.DAT", "MAIL2.DAT"}},
      {0x10, {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT"}},
  };
  for (const auto& c : kCases) {
    SearchState search;
    FindRecord record;
    std::vector<std::string> names;
    for (uint16_t ax =
             FindFirst(platform, search, {.mask = "MAIL*.DAT", .attributes = c.attributes}, record);
         ax == 0; ax = FindNext(search, record)) {
      names.push_back(RecordName(record));
      record = FindRecord{};  // find next needs nothing from the record
    }
    EXPECT_EQ(names, c.names) << c.attributes;
  }
}

TEST(FindFirst, NothingFoundAndUnreadableDirectory) {
  FakePlatform platform;
  platform.AddFile("NOTES.TXT", 1995, 1, 1);
  SearchState search;
  FindRecord record;
  EXPECT_EQ(FindFirst(platform, search, {.mask = "MAIL*.DAT", .attributes = 0x3E}, record), 2);
  platform.Fail(FakePlatform::Call::kReadDirectory, 2, DosError::kAccessDenied);
  EXPECT_EQ(FindFirst(platform, search, {.mask = "MAIL*.DAT", .attributes = 0x3E}, record), 3);
  EXPECT_EQ(search.failure.code(), DosError::kAccessDenied);
  // The state has been through a failed search, and find next must report the end rather than hand
  // out an entry.
  EXPECT_EQ(FindNext(search, record), 18);
}

TEST(FoundEntry, SizeIsTheLowThirtyTwoBitsAndZeroForADirectory) {
  DirectoryEntry entry;
  entry.name = "MAIL.DAT";
  // The low 32 bits are 0x80000001, stored low byte first: 0x01 at offset 26 and 0x80 at offset
  // 29. The bit above them is dropped.
  entry.size = 0x1'8000'0001LL;
  FoundEntry found(entry.name);
  found.SetFields(entry);
  FindRecord record;
  found.FillRecord(record);
  EXPECT_EQ(record.bytes[26], 0x01);
  EXPECT_EQ(record.bytes[29], 0x80);
  EXPECT_EQ(RecordName(record), "MAIL.DAT");
  // The size field of the entry is still set, so the zero must come from the kind. Reusing the
  // same found entry and record also shows that the old size is overwritten.
  entry.kind = EntryKind::kDirectory;
  found.SetFields(entry);
  found.FillRecord(record);
  EXPECT_EQ(record.bytes[26] | record.bytes[27] | record.bytes[28] | record.bytes[29], 0);
}

}  // namespace
}  // namespace tidewell

namespace tidewell {
namespace {

// Every match is found, in byte order of the names however the directory
// orders them (as made, reversed as tmpfs hands them out, or mixed), and
// each is looked at once.
TEST(FindFirst, EveryMatchInByteOrderEachLookedAtOnce) {
  // Byte order, not numeric order: '!' (0x21) comes before '.' (0x2E), which comes before '0'
  // (0x30). Hence MAIL1.DAT precedes MAIL10.DAT, which precedes MAIL2.DAT.
  const std::vector<std::string> sorted = {"MAIL!.DAT",  "MAIL.DAT",  "MAIL0.DAT", "MAIL1.DAT",
                                           "MAIL10.DAT", "MAIL2.DAT", "MAIL9.DAT", "MAILZ.DAT"};
  const std::vector<std::string> mixed = {"MAIL9.DAT", "MAILZ.DAT", "MAIL1.DAT",
                                          "NOTES.TXT", "MAIL2.DAT", "MAIL10.DAT",
                                          "MAIL0.DAT", "MAIL!.DAT", "MAIL.DAT"};
  std::vector<std::string> in_order = sorted;
  // A name that does not match, placed among those that do, must not disturb the order or be
  // looked up.
  in_order.insert(in_order.begin() + 3, "NOTES.TXT");
  const std::vector<std::string> reversed(in_order.rbegin(), in_order.rend());
  // Reversed but for the last two, and sorted but for the first two.
  std::vector<std::string> nearly_reversed = reversed;
  std::swap(nearly_reversed[7], nearly_reversed[8]);
  std::vector<std::string> nearly_sorted = in_order;
  std::swap(nearly_sorted[0], nearly_sorted[1]);
  for (const auto& order : {mixed, in_order, reversed, nearly_reversed, nearly_sorted}) {
    FakePlatform platform;
    for (const std::string& name : order) {
      platform.AddFile(name, 1995, 3, 7);
      platform.directory_order.push_back(name);
    }
    SearchState search;
    FindRecord record;
    std::vector<std::string> found;
    for (uint16_t ax =
             FindFirst(platform, search, {.mask = "MAIL*.DAT", .attributes = 0x3E}, record);
         ax == 0; ax = FindNext(search, record)) {
      found.push_back(RecordName(record));
    }
    EXPECT_EQ(found, sorted) << order.front() << "...";
    // Eight matches cost eight lookups: NOTES.TXT is ruled out by its name alone, and neither
    // sorting nor find next looks an entry up again.
    EXPECT_EQ(platform.calls[FakePlatform::Call::kLookUp], 8);
    // Taken whole, the entries are the same, and find next has no more.
    const FoundTable taken = TakeFound(search);
    // The loop above has already walked to the end, yet all eight entries are still there to take:
    // find next moves past entries without removing them.
    ASSERT_EQ(taken.size(), 8u);
    EXPECT_EQ(taken.front().name(), "MAIL!.DAT");
    EXPECT_EQ(FindNext(search, record), 18);
  }
}

// A name gone between the reading and its look is not found; one that
// cannot be looked at for another reason is the search's failure.
TEST(FindFirst, AKeptNameThatCannotBeLookedAtIsAFailure) {
  // When MAIL1.DAT has vanished, the search succeeds with MAIL2.DAT alone. When its lookup is
  // denied, the search returns 3 and keeps no entries, not even the readable MAIL2.DAT, and names
  // the entry that failed.
  static const struct {
    DosError error;
    uint16_t ax;
    size_t found;
  } kCases[] = {
      {DosError::kFileNotFound, 0, 1},
      {DosError::kPathNotFound, 0, 1},
      {DosError::kAccessDenied, 3, 0},
      {DosError::kGeneralFailure, 3, 0},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    platform.AddFile("MAIL1.DAT", 1995, 3, 7);
    platform.AddFile("MAIL2.DAT", 1995, 3, 7);
    platform.Fail(FakePlatform::Call::kLookUp, 1, c.error);
    SearchState search;
    FindRecord record;
    EXPECT_EQ(FindFirst(platform, search, {.mask = "MAIL*.DAT", .attributes = 0x3E}, record), c.ax)
        << static_cast<int>(c.error);
    EXPECT_EQ(search.found.size(), c.found) << static_cast<int>(c.error);
    EXPECT_EQ(search.failed_entry, c.ax == 0 ? "" : "MAIL1.DAT") << static_cast<int>(c.error);
  }
}

// Found entries sort as their names' strings do, byte by byte: a prefix
// first, a byte past 0x7F after every ASCII one, the twelfth byte still
// counted, and a base that ends where another goes on with a byte below
// the dot ('!', '-') or above it; and each gives its name back.
TEST(FoundEntry, SortsAsItsNameAndGivesItBack) {
  // The smaller name stands first in each pair. Comparing padded bases before extensions would get
  // some wrong: MAIL padded with spaces or zeros sorts before MAIL!, yet MAIL!.DAT belongs before
  // MAIL.DAT, since '!' is below the dot.
  static const char* const kPairs[][2] = {
      {"MAIL", "MAIL.DAT"},
      {"MAIL1.DAT", "MAIL2.DAT"},
      {"MAIL.DAT", "MAIL0.DAT"},
      {"MAIL\x7F.DAT", "MAIL\x80.DAT"},
      {"ABCDEFGH.DAA", "ABCDEFGH.DAB"},
      {"A", "B"},
      {"Z.DAT", "\xE9.DAT"},
      {"MAILAAAA.DA", "MAILAAAA.DAT"},
      {"MAIL!.DAT", "MAIL.DAT"},
      {"MAIL-1.DAT", "MAIL.DAT"},
      {"MAIL", "MAIL!"},
      {"MAIL!", "MAIL!.DAT"},
      {"MAIL.DAT", "MAILX"},
      {"ABCDEFGH", "ABCDEFGH.A"},
      {"MAIL!.A", "MAIL!B"},
      {"MAIL.A", "MAIL.B"},
  };
  for (const auto& pair : kPairs) {
    const FoundEntry first(pair[0]);
    const FoundEntry second(pair[1]);
    // Checks the table row itself first. string_view compares bytes as unsigned, so 0x80 follows
    // 0x7F even where char is signed.
    ASSERT_LT(std::string_view(pair[0]), std::string_view(pair[1])) << pair[0];
    EXPECT_TRUE(first < second) << pair[0] << " before " << pair[1];
    EXPECT_FALSE(second < first) << pair[0] << " before " << pair[1];
    // std::sort needs a strict order, in which no entry is less than itself.
    EXPECT_FALSE(first < first) << pair[0];
    EXPECT_EQ(first.name(), pair[0]);
    EXPECT_EQ(second.name(), pair[1]);
  }
}

// Low byte first, as DOS stores words: 0x1234 becomes 0x34, then 0x12.
void PutWord(FindRecord& record, size_t offset, uint16_t word) {
  record.bytes[offset] = static_cast<uint8_t>(word & 0xFF);
  record.bytes[offset + 1] = static_cast<uint8_t>(word >> 8);
}

// The record laid out field by field from the entry, apart from the
// packing of FoundEntry: what a found entry must come back to.
void FillFindRecord(const DirectoryEntry& entry, FindRecord& record) {
  record.bytes[FindRecord::kAttributeOffset] = DosAttribute(entry);
  PutWord(record, FindRecord::kTimeOffset, DosTimeWord(entry.modified));
  PutWord(record, FindRecord::kDateOffset, DosDateWord(entry.modified));
  // The cast keeps the low 32 bits, so 0x1'0000'0042 becomes 0x42.
  const uint32_t size = entry.kind == EntryKind::kDirectory ? 0 : static_cast<uint32_t>(entry.size);
  PutWord(record, FindRecord::kSizeOffset, static_cast<uint16_t>(size));
  PutWord(record, FindRecord::kSizeOffset + 2, static_cast<uint16_t>(size >> 16));
  // Short names are at most 12 characters, so the zero byte always fits.
  const size_t length = std::min(entry.name.size(), FindRecord::kNameLength - 1);
  std::copy_n(entry.name.begin(), length, record.bytes.begin() + FindRecord::kNameOffset);
  record.bytes[FindRecord::kNameOffset + length] = 0;
}

// What find next writes comes back whole from the compact entry.
TEST(FoundEntry, KeepsTheRecordsFields) {
  // The rows press on the limits of the packing: a size with bit 31 set, one past 32 bits, an odd
  // second that is rounded down, a directory whose size must read as zero, and years on both sides
  // of the DOS range.
  static const struct {
    const char* name;
    LocalDateTime modified;
    int64_t size;
    EntryKind kind;
    bool hidden;
  } kCases[] = {
      {"MAIL1234.DAT", {1999, 12, 31, 23, 59, 58}, 0x8765'4321, EntryKind::kRegular, true},
      {"MAIL1.DAT", {2026, 12, 25, 12, 0, 1}, 0x1'0000'0042, EntryKind::kRegular, false},
      {"MAILDIR.DAT", {2026, 1, 2, 3, 4, 5}, 4096, EntryKind::kDirectory, false},
      {"MAILOLD.DAT", {1975, 6, 1, 12, 0, 0}, 1, EntryKind::kRegular, false},  // before 1980
      {"MAILNEW.DAT", {2200, 6, 1, 12, 0, 0}, 1, EntryKind::kSymlink, false},  // after 2107
  };
  for (const auto& c : kCases) {
    DirectoryEntry entry;
    entry.name = c.name;
    entry.modified = c.modified;
    entry.size = c.size;
    entry.kind = c.kind;
    entry.hidden = c.hidden;
    FindRecord filled;
    FillFindRecord(entry, filled);
    FoundEntry found(entry.name);
    found.SetFields(entry);
    FindRecord record;
    // Spaces instead of zeros make a byte that FillRecord leaves unwritten show up, above all a
    // missing zero after the name.
    record.bytes.fill(' ');
    found.FillRecord(record);
    // Up to the name's zero byte: what lies behind it is not the entry's.
    const size_t end = FindRecord::kNameOffset + std::string_view(c.name).size() + 1;
    for (size_t i = FindRecord::kAttributeOffset; i < end; ++i) {
      EXPECT_EQ(record.bytes[i], filled.bytes[i]) << c.name << " at " << i;
    }
    EXPECT_EQ(found.attribute(), DosAttribute(entry)) << c.name;
    // The way back from a record must stop at the zero byte, as the spaces filled in earlier may
    // still follow it.
    EXPECT_EQ(FoundEntry::OfRecord(record).name(), c.name);
  }
}

}  // namespace
}  // namespace tidewell
