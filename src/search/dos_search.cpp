#include "search/dos_search.h"

#include <algorithm>
#include <string>
#include <utility>

#include "dos/dos_names.h"

namespace tidewell {
namespace {

void PutWord(FindRecord& record, size_t offset, uint16_t word) {
  record.bytes[offset] = static_cast<uint8_t>(word & 0xFF);
  record.bytes[offset + 1] = static_cast<uint8_t>(word >> 8);
}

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
  if (entry.archive) kept |= kAttributeArchive;
  if (entry.marked_directory) kept |= kAttributeDirectory;
  switch (entry.kind) {
    case EntryKind::kDirectory:
      return kept | kAttributeDirectory;
    case EntryKind::kRegular:
    case EntryKind::kSymlink:
      // Either says so: a client of a share marks a file read-only without
      // touching its mode, and a Linux user clears its write bit.
      return kept | (entry.owner_writable && !entry.read_only ? 0 : kAttributeReadOnly);
    case EntryKind::kOther:
      break;
  }
  return kept | kAttributeSystem;
}

uint16_t DosTimeWord(const LocalDateTime& when) {
  const LocalDateTime t = Clamped(when);
  return static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

uint16_t DosDateWord(const LocalDateTime& when) {
  const LocalDateTime t = Clamped(when);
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

void ReadMatchingNames(Platform& platform, std::string_view mask, size_t limit,
                       NameReading& reading, const NameVisitor& also) {
  reading = NameReading{};
  reading.done = true;
  if (limit == 0) return;
  const DosMask compiled = MakeDosMask(mask);
  std::vector<ShortName>& kept = reading.names;
  // Up to the limit every match is kept as it comes. Past it, the kept
  // names become a heap with the greatest on top, and a name only takes
  // the place of a greater one.
  bool heap = false;
  const Status status = platform.ReadDirectory([&](std::string_view name) {
    if (also) also(name);
    if (!MatchesDosMask(compiled, name) || !IsDosShortName(name)) return;
    ++reading.total;
    if (kept.size() < limit) {
      kept.emplace_back(name);
      return;
    }
    if (!heap) {
      std::make_heap(kept.begin(), kept.end());
      heap = true;
    }
    if (name < kept.front().view()) {
      std::pop_heap(kept.begin(), kept.end());
      kept.back().Assign(name);
      std::push_heap(kept.begin(), kept.end());
    }
  });
  reading.status = status;
  if (heap) {
    std::sort_heap(kept.begin(), kept.end());
  } else {
    std::sort(kept.begin(), kept.end());
  }
}

namespace {

// Ends find first with the directory's or the named entry's failure.
uint16_t FailSearch(SearchState& search, const Status& failure, std::string_view entry) {
  search.found.clear();
  search.failure = failure;
  search.failed_entry = entry;
  return static_cast<uint16_t>(DosError::kPathNotFound);
}

// Keeps the fields of the record and the name of a found entry.
void KeepFound(const DirectoryEntry& entry, SearchState& search) {
  FindRecord filled;
  FillFindRecord(entry, filled);
  FoundEntry& found = search.found.emplace_back();
  std::copy_n(filled.bytes.begin() + FindRecord::kAttributeOffset, found.fields.size(),
              found.fields.begin());
  std::copy_n(filled.bytes.begin() + FindRecord::kNameOffset, found.name.size(),
              found.name.begin());
  found.name_length =
      static_cast<uint8_t>(std::min(entry.name.size(), FindRecord::kNameLength - 1));
}

}  // namespace

uint16_t FindFirst(Platform& platform, SearchState& search, const SearchRequest& request,
                   FindRecord& record) {
  search = SearchState{};
  NameReading own;
  NameReading& names = request.reading != nullptr ? *request.reading : own;
  if (!names.done) ReadMatchingNames(platform, request.mask, request.limit, names);
  if (!names.status.ok()) return FailSearch(search, names.status, {});
  search.unkept = names.total - names.names.size();

  // Read-only and archive entries are always found; hidden, system and
  // directory entries only when the mask asks for them.
  constexpr uint8_t kSelective =
      kAttributeHidden | kAttributeSystem | kAttributeDirectory;
  search.found.reserve(names.names.size());
  for (const ShortName& kept : names.names) {
    const std::string_view name = kept.view();
    DirectoryEntry entry;
    const Status status = platform.LookUp(name, entry);
    // Gone since the reading: not there to be found.
    if (IsNotThere(status.code())) continue;
    if (!status.ok()) return FailSearch(search, status, name);
    if ((DosAttribute(entry) & kSelective & ~request.attributes) != 0) continue;
    KeepFound(entry, search);
  }
  // The names came sorted, as strings; as zero-padded fields they compare
  // the same way, byte by byte. Once looked at, they are not needed again.
  std::vector<ShortName>().swap(names.names);
  if (search.found.empty()) {
    return static_cast<uint16_t>(DosError::kFileNotFound);
  }
  return FindNext(search, record);
}

uint16_t FindNext(SearchState& search, FindRecord& record) {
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
