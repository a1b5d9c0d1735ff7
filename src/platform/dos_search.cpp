/*
 * Answers a find-first call by reading the directory once, then hands the matches out in name
 * order. FindFirst resets the search state, collects the matching names, drops those with
 * attributes the caller did not ask for, packs the rest into compact entries and sorts them. It
 * ends by calling FindNext, so the first match reaches the record the same way as the later ones.
 * The same state must be passed to each FindNext; the record is written only when a match is
 * returned.
 */
#include "platform/dos_search.h"

#include <algorithm>

#include "platform/dos_names.h"

namespace tidewell {
namespace {

void PutWord(FindRecord& record, size_t offset, uint16_t word) {
  record.bytes[offset] = static_cast<uint8_t>(word & 0xFF);
  record.bytes[offset + 1] = static_cast<uint8_t>(word >> 8);
}

// The date word has seven bits for the year, 0 to 127 from 1980. Unclamped, 2108 would wrap round
// to 1980, and an earlier year would give a negative offset.
LocalDateTime Clamped(const LocalDateTime& when) {
  if (when.year < 1980) return LocalDateTime{1980, 1, 1, 0, 0, 0};
  if (when.year > 2107) return LocalDateTime{2107, 12, 31, 23, 59, 58};
  return when;
}

}  // namespace

uint8_t DosAttribute(const DirectoryEntry& entry) {
  uint8_t kept = 0;
  if (entry.hidden) kept |= kAttributeHidden;
  if (entry.system) kept |= kAttributeSystem;
  switch (entry.kind) {
    case EntryKind::kDirectory:
      return kept | kAttributeDirectory;
    case EntryKind::kRegular:
    case EntryKind::kSymlink:
      return kept | (entry.owner_writable ? 0 : kAttributeReadOnly);
    case EntryKind::kOther:
      // A FIFO, device or socket is marked as a system entry, so a search whose mask lacks that
      // bit does not list it.
      break;
  }
  return kept | kAttributeSystem;
}

uint16_t DosTimeWord(const LocalDateTime& when) {
  const LocalDateTime t = Clamped(when);
  // Seconds are kept in steps of two: 13:45:31 gives 6DAFh, which reads back as 13:45:30.
  return static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

uint16_t DosDateWord(const LocalDateTime& when) {
  const LocalDateTime t = Clamped(when);
  // 15 March 1995 is year 15, month 3, day 15: 1E00h + 60h + 0Fh = 1E6Fh.
  return static_cast<uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
}

void FillFindRecord(const DirectoryEntry& entry, FindRecord& record) {
  record.bytes[FindRecord::kAttributeOffset] = DosAttribute(entry);
  PutWord(record, FindRecord::kTimeOffset, DosTimeWord(entry.modified));
  PutWord(record, FindRecord::kDateOffset, DosDateWord(entry.modified));
  const uint32_t size = entry.kind == EntryKind::kDirectory
                            ? 0
                            : static_cast<uint32_t>(entry.size);
  PutWord(record, FindRecord::kSizeOffset, static_cast<uint16_t>(size));
  PutWord(record, FindRecord::kSizeOffset + 2, static_cast<uint16_t>(size >> 16));
  // Short names are at most 12 characters, so the zero byte always fits.
  const size_t length = std::min(entry.name.size(), FindRecord::kNameLength - 1);
  std::copy_n(entry.name.begin(), length,
              record.bytes.begin() + FindRecord::kNameOffset);
  record.bytes[FindRecord::kNameOffset + length] = 0;
}

uint16_t FindFirst(Platform& platform, SearchState& search,
                   std::string_view mask, uint16_t attribute_mask,
                   FindRecord& record) {
  search = SearchState{};
  std::vector<DirectoryEntry> matches;
  const DosError read = platform.ReadDirectory(
      [compiled = MakeDosMask(mask)](std::string_view name) {
        return MatchesDosMask(compiled, name) && IsDosShortName(name);
      },
      matches, search.failed_entry);
  if (read != DosError::kNone) {
    search.failure = read;
    search.failure_text = platform.LastErrorText();
    return static_cast<uint16_t>(DosError::kPathNotFound);
  }

  // Read-only and archive entries are always found; hidden, system and
  // directory entries only when the mask asks for them.
  constexpr uint8_t kSelective =
      kAttributeHidden | kAttributeSystem | kAttributeDirectory;
  std::erase_if(matches, [attribute_mask](const DirectoryEntry& e) {
    // Each selective bit of an entry must be in the mask. A hidden directory (12h) searched with
    // mask 10h leaves 02h and is dropped.
    return (DosAttribute(e) & kSelective & ~attribute_mask) != 0;
  });
  search.found.reserve(matches.size());
  for (const DirectoryEntry& entry : matches) {
    // A fresh, zeroed record for each entry keeps the bytes behind a short name zero, which the
    // sort below relies on.
    FindRecord filled;
    FillFindRecord(entry, filled);
    FoundEntry& found = search.found.emplace_back();
    std::copy_n(filled.bytes.begin() + FindRecord::kAttributeOffset,
                found.fields.size(), found.fields.begin());
    std::copy_n(filled.bytes.begin() + FindRecord::kNameOffset,
                found.name.size(), found.name.begin());
    found.name_length = static_cast<uint8_t>(
        std::min(entry.name.size(), FindRecord::kNameLength - 1));
  }
  // The swap gives the memory back before the sort; clear() would keep the capacity.
  std::vector<DirectoryEntry>().swap(matches);
  // Zero-padded names compare as the names do, byte by byte.
  std::sort(search.found.begin(), search.found.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  if (search.found.empty()) {
    return static_cast<uint16_t>(DosError::kFileNotFound);
  }
  return FindNext(search, record);
}

uint16_t FindNext(SearchState& search, FindRecord& record) {
  // The position does not move at the end, so a further call gives the same answer.
  if (search.next >= search.found.size()) {
    return static_cast<uint16_t>(DosError::kNoMoreFiles);
  }
  const FoundEntry& found = search.found[search.next++];
  std::copy(found.fields.begin(), found.fields.end(),
            record.bytes.begin() + FindRecord::kAttributeOffset);
  // The name and its zero byte; what lies behind it stays as it was.
  std::copy_n(found.name.begin(), found.name_length + 1,
              record.bytes.begin() + FindRecord::kNameOffset);
  return 0;
}

size_t FoundTotal(const SearchState& search) { return search.found.size(); }

}  // namespace tidewell
