// The DOS find first / find next pair over the run's directory. The whole
// directory is read once: the names a DOS search could see and that match
// the mask are kept, sorted, looked at and filtered by attribute, and find
// next hands them out one by one. What find next needs lives in the
// SearchState, outside the record, so a caller may clear the record between
// calls.
#ifndef TIDEWELL_SEARCH_DOS_SEARCH_H_
#define TIDEWELL_SEARCH_DOS_SEARCH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_attrib.h"
#include "platform/platform.h"
#include "search/chunked_table.h"

namespace tidewell {

/// The 43-byte find-first data block; words little-endian.
struct FindRecord {
  static constexpr size_t kAttributeOffset = 21;
  static constexpr size_t kTimeOffset = 22;
  static constexpr size_t kDateOffset = 24;
  static constexpr size_t kSizeOffset = 26;
  static constexpr size_t kNameOffset = 30;
  static constexpr size_t kNameLength = 13;
  std::array<uint8_t, 43> bytes{};
};

/// One match as find next writes it into the record, kept in 20 bytes, so
/// that a directory of a million mail files is listed in little memory: the
/// name packed in the 8 and 3 columns of a DOS directory entry, the
/// attribute, and the time word, date word and size as the record holds
/// them. The search keeps these, and the listing takes them on as its table.
class FoundEntry {
 public:
  /// The longest short name, "12345678.123".
  static constexpr size_t kMostNameBytes = 12;

  FoundEntry() = default;
  /// A DOS short name (IsDosShortName) with its other fields zero.
  explicit FoundEntry(std::string_view name);

  /// The name, unpacked into `out` (room for kMostNameBytes); returns its
  /// length.
  size_t PutName(char* out) const;
  std::string name() const;
  uint8_t attribute() const { return fields_[0]; }
  uint16_t time_word() const { return Word(1); }
  uint16_t date_word() const { return Word(3); }
  /// The low 32 bits of the size, as the record's field holds them.
  uint32_t size() const { return Word(5) | (static_cast<uint32_t>(Word(7)) << 16); }

  /// The attribute, words and size of the entry looked at; the name stays.
  void SetFields(const DirectoryEntry& entry);
  /// Writes the record's fields from the attribute to the name's zero byte;
  /// what lies behind the zero byte stays as it was.
  void FillRecord(FindRecord& record) const;
  /// The entry of what a record holds: its name up to the zero byte.
  static FoundEntry OfRecord(const FindRecord& record);

  /// In the order of the names as strings, byte by byte (see the packing):
  /// the packed name read as one number of its first 8 bytes, then one of
  /// its last 3, most significant first. The sort of a million names makes
  /// 20 million of these, which a call to memcmp each would double.
  friend bool operator<(const FoundEntry& a, const FoundEntry& b) {
    const uint64_t a_base = a.BaseNumber(), b_base = b.BaseNumber();
    if (a_base != b_base) return a_base < b_base;
    return a.ExtensionNumber() < b.ExtensionNumber();
  }

 private:
  static constexpr size_t kBaseColumns = 8;
  static constexpr size_t kPackedName = 11;
  uint64_t BaseNumber() const {
    uint64_t number = 0;
    for (size_t i = 0; i < kBaseColumns; ++i) number = (number << 8) | name_[i];
    return number;
  }
  uint32_t ExtensionNumber() const {
    return (uint32_t{name_[8]} << 16) | (uint32_t{name_[9]} << 8) | name_[10];
  }
  uint16_t Word(size_t at) const {
    return static_cast<uint16_t>(fields_[at] | (fields_[at + 1] << 8));
  }
  // The base name in 8 bytes, then the extension in 3, zero-padded. A base
  // shorter than 8 is padded with dots when an extension follows and with
  // zero bytes when none does: where one name's base ends inside another's,
  // the pad meets the other's byte where the name's dot (or its end) would,
  // so the packed names compare as the names themselves.
  std::array<uint8_t, kPackedName> name_{};
  // Attribute, time word, date word, size: the record's bytes 21 to 29.
  std::array<uint8_t, FindRecord::kNameOffset - FindRecord::kAttributeOffset> fields_{};
};

static_assert(sizeof(FoundEntry) == 20, "a found entry is kept in 20 bytes");

/// The found entries of one search, a chunk at a time: a million matches
/// take their 20 MB, never that and a copy of half of them.
using FoundTable = ChunkedTable<FoundEntry>;

/// One reading of the directory for a mask: the names a search keeps and
/// whether the reading went through. Made by find first, or before it by a
/// caller that reads the directory for a name of its own too, so that one
/// run reads the directory once.
struct NameReading {
  bool done = false;
  Status status;  // the reading's failure, with the system's words
  /// Every match, in byte order of the names; find first fills in their
  /// other fields where they stand.
  FoundTable names;
};

/// Reads the directory once and keeps every DOS short name that matches
/// `mask`, 20 bytes each. Every name is also handed to `also`, when set.
void ReadMatchingNames(DirectoryReader& directory, std::string_view mask, NameReading& reading,
                       const NameVisitor& also = {});

struct SearchState {
  FoundTable found;  // in byte order of the names
  size_t next = 0;
  // Why find first found nothing when the directory could not be read: of
  // the directory itself, or of the entry named, in the system's words.
  Status failure;
  std::string failed_entry;
};

/// The DOS attribute of an entry as lstat saw it.
uint8_t DosAttribute(const DirectoryEntry& entry);

/// The DOS time and date words of a local time, clamped to what the words
/// can hold: 1 January 1980 00:00:00 to 31 December 2107 23:59:58.
uint16_t DosTimeWord(const LocalDateTime& when);
uint16_t DosDateWord(const LocalDateTime& when);

/// What find first looks for: the names that match `mask`, of the entries
/// whose attributes `attributes` lets through, in byte order. `reading`,
/// when given, is the directory's reading for the same mask: used (and its
/// names taken) when done, made here otherwise.
struct SearchRequest {
  std::string_view mask;
  uint16_t attributes = 0;
  NameReading* reading = nullptr;
};

/// Finds every entry of the request, for a caller that takes them whole
/// (TakeFound) rather than a record at a time: the AX value of find first,
/// 0 when something was found, else 2 (nothing matched) or 3 (the
/// directory cannot be read, with the platform's error in the search
/// state).
/// Every matching name is looked at; one that is gone by then is not found, one
/// that cannot be looked at is the search's failure. The entries are looked at
/// with DirectoryReader::LookUp, whose attributes on POSIX are the mode's alone
/// (user.DOSATTRIB is read by the delete's claim): a mask that lets hidden and
/// system entries through, as the listing's does, finds the same entries
/// whatever is kept beside the mode, and the record's attribute holds what the
/// mode and the kind of entry say.
uint16_t FindEvery(DirectoryReader& directory, SearchState& search, const SearchRequest& request);
/// FindEvery, and the first entry found in the record. The AX value of the
/// call: 0 on success, else 2, 3 (as FindEvery's) or 18 (no more files).
uint16_t FindFirst(DirectoryReader& directory, SearchState& search, const SearchRequest& request,
                   FindRecord& record);
uint16_t FindNext(SearchState& search, FindRecord& record);

/// The entries the search found, in its order, for a caller that keeps
/// them whole instead of a record at a time: find next finds no more.
FoundTable TakeFound(SearchState& search);

}  // namespace tidewell

#endif  // TIDEWELL_SEARCH_DOS_SEARCH_H_
