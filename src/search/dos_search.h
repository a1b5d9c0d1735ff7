// The DOS find first / find next pair over the run's directory. The whole
// directory is read once: of the names a DOS search could see and that match
// the mask, the first ones in byte order, up to a limit, are kept, looked
// at, filtered by attribute and sorted, and find next hands them out one by
// one. What find next needs lives in the SearchState, outside the record, so
// a caller may clear the record between calls.
#ifndef TIDEWELL_SEARCH_DOS_SEARCH_H_
#define TIDEWELL_SEARCH_DOS_SEARCH_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_attrib.h"
#include "platform/platform.h"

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

/// What find next writes into the record for one match: the bytes from the
/// attribute to the name's zero byte, kept compact so that a directory of
/// tens of thousands of mail files costs little memory.
struct FoundEntry {
  std::array<uint8_t, FindRecord::kNameOffset - FindRecord::kAttributeOffset> fields{};
  std::array<uint8_t, FindRecord::kNameLength> name{};  // zero-padded
  uint8_t name_length = 0;
};

/// A DOS short name (at most 12 bytes) kept in place, zero-padded: a reading
/// of tens of thousands of names takes no allocation for them, and sorts
/// them in byte order by two whole-word compares each (a zero byte comes
/// before every byte a name holds, so a shorter name sorts first, as the
/// strings would).
class ShortName {
 public:
  static constexpr size_t kMostBytes = 12;
  /// `name` has at most kMostBytes bytes and no zero byte.
  explicit ShortName(std::string_view name) { Assign(name); }
  void Assign(std::string_view name) {
    bytes_.fill(0);
    length_ = static_cast<uint8_t>(name.copy(bytes_.data(), kMostBytes));
  }
  std::string_view view() const { return {bytes_.data(), length_}; }
  friend bool operator<(const ShortName& a, const ShortName& b) {
    const uint64_t a_high = a.Word(0);
    const uint64_t b_high = b.Word(0);
    return a_high != b_high ? a_high < b_high : a.Word(8) < b.Word(8);
  }

 private:
  // Eight of the bytes as a number whose order is theirs.
  uint64_t Word(size_t at) const {
    uint64_t word = 0;
    std::memcpy(&word, bytes_.data() + at, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
  }
  std::array<char, 16> bytes_{};
  uint8_t length_ = 0;
};

/// One reading of the directory for a mask: the names a search keeps and how
/// many matched in all. Made by find first, or before it by a caller that
/// reads the directory for a name of its own too, so that one run reads the
/// directory once.
struct NameReading {
  bool done = false;
  Status status;  // the reading's failure, with the system's words
  std::vector<ShortName> names;  // the first `limit` matches in byte order
  size_t total = 0;  // every match
};

/// Reads the directory once and keeps, of the DOS short names that match
/// `mask`, the first `limit` in byte order; memory stays bounded by the
/// limit however many match. Every name is also handed to `also`, when set.
void ReadMatchingNames(Platform& platform, std::string_view mask, size_t limit,
                       NameReading& reading, const NameVisitor& also = {});

struct SearchState {
  std::vector<FoundEntry> found;  // in byte order of the names
  size_t next = 0;
  // Why find first found nothing when the directory could not be read: of
  // the directory itself, or of the entry named, in the system's words.
  Status failure;
  std::string failed_entry;
  size_t unkept = 0;  // matches past the limit, never looked at
};

/// The DOS attribute of an entry as lstat saw it.
uint8_t DosAttribute(const DirectoryEntry& entry);

/// The DOS time and date words of a local time, clamped to what the words
/// can hold: 1 January 1980 00:00:00 to 31 December 2107 23:59:58.
uint16_t DosTimeWord(const LocalDateTime& when);
uint16_t DosDateWord(const LocalDateTime& when);

/// Fills the record from one entry: attribute, words, low 32 bits of the
/// size (0 for a directory), and the name with its zero byte. Bytes behind
/// the zero byte keep what they held.
void FillFindRecord(const DirectoryEntry& entry, FindRecord& record);

/// What find first looks for: the names that match `mask`, of the entries
/// whose attributes `attributes` lets through, the first `limit` of them in
/// byte order. `reading`, when given, is the directory's reading for the same
/// mask: used when done, made here otherwise.
struct SearchRequest {
  std::string_view mask;
  uint16_t attributes = 0;
  size_t limit = SIZE_MAX;
  NameReading* reading = nullptr;
};

/// The AX value of the call: 0 on success, else 2 (nothing matched), 3 (the
/// directory cannot be read, with the platform's error in the search state)
/// or 18 (no more files).
/// Only the kept names are looked at; one that is gone by then is not
/// found, one that cannot be looked at is the search's failure. The entries
/// are looked at with Platform::LookUp, whose attributes on POSIX are the
/// mode's alone (user.DOSATTRIB is read by the delete's claim): a mask that
/// lets hidden and system entries through, as the listing's does, finds the
/// same entries whatever is kept beside the mode, and the record's attribute
/// holds what the mode and the kind of entry say.
uint16_t FindFirst(Platform& platform, SearchState& search, const SearchRequest& request,
                   FindRecord& record);
uint16_t FindNext(SearchState& search, FindRecord& record);

/// How many entries the search found and kept, so a caller can make room.
size_t FoundTotal(const SearchState& search);

}  // namespace tidewell

#endif  // TIDEWELL_SEARCH_DOS_SEARCH_H_
