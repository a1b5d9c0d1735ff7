// The DOS find first / find next pair over the run's directory. The whole
// directory is read once by find first: the names a DOS search could see and
// that match the mask are looked at, filtered by attribute and sorted by
// their bytes, and find next hands them out one by one. What find next needs
// lives in the SearchState, outside the record, so a caller may clear the
// record between calls.
#ifndef TIDEWELL_PLATFORM_DOS_SEARCH_H_
#define TIDEWELL_PLATFORM_DOS_SEARCH_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

enum Attribute : uint8_t {
  kAttributeReadOnly = 0x01,
  kAttributeHidden = 0x02,
  kAttributeSystem = 0x04,
  kAttributeVolumeLabel = 0x08,
  kAttributeDirectory = 0x10,
  kAttributeArchive = 0x20,
};

/// What find next writes into the record for one match: the bytes from the
/// attribute to the name's zero byte, kept compact so that a directory of
/// tens of thousands of mail files costs little memory.
struct FoundEntry {
  std::array<uint8_t, FindRecord::kNameOffset - FindRecord::kAttributeOffset> fields{};
  std::array<uint8_t, FindRecord::kNameLength> name{};  // zero-padded
  uint8_t name_length = 0;
};

struct SearchState {
  std::vector<FoundEntry> found;  // in byte order of the names
  size_t next = 0;
  // Why find first found nothing when the directory could not be read: of
  // the directory itself, or of the entry named, in the system's words.
  DosError failure = DosError::kNone;
  std::string failed_entry;
  std::string failure_text;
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

/// The AX value of the call: 0 on success, else 2 (nothing matched), 3 (the
/// directory cannot be read, with the platform's error in the search state)
/// or 18 (no more files).
uint16_t FindFirst(Platform& platform, SearchState& search,
                   std::string_view mask, uint16_t attribute_mask,
                   FindRecord& record);
uint16_t FindNext(SearchState& search, FindRecord& record);

/// How many entries the search found in all, so a caller can make room.
size_t FoundTotal(const SearchState& search);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_DOS_SEARCH_H_
