#include "search/dos_search.h"

#include <algorithm>
#include <string>
#include <utility>

#include "dos/dos_names.h"

namespace tidewell {
namespace {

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

FoundEntry::FoundEntry(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, std::min(dot, kBaseColumns));
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1, 3);
  base.copy(reinterpret_cast<char*>(name_.data()), base.size());
  if (!extension.empty()) {
    std::fill(name_.begin() + static_cast<ptrdiff_t>(base.size()), name_.begin() + kBaseColumns,
              '.');
    extension.copy(reinterpret_cast<char*>(name_.data()) + kBaseColumns, extension.size());
  }
}

size_t FoundEntry::PutName(char* out) const {
  size_t length = 0;
  for (size_t i = 0; i < kBaseColumns && name_[i] != 0 && name_[i] != '.'; ++i) {
    out[length++] = static_cast<char>(name_[i]);
  }
  if (name_[kBaseColumns] == 0) return length;
  out[length++] = '.';
  for (size_t i = kBaseColumns; i < kPackedName && name_[i] != 0; ++i) {
    out[length++] = static_cast<char>(name_[i]);
  }
  return length;
}

std::string FoundEntry::name() const {
  char text[kMostNameBytes];
  return std::string(text, PutName(text));
}

void FoundEntry::SetFields(const DirectoryEntry& entry) {
  // The fields as the record lays them out, written in place: every
  // match of the listing comes here.
  const uint16_t time_word = DosTimeWord(entry.modified);
  const uint16_t date_word = DosDateWord(entry.modified);
  const uint32_t size = entry.kind == EntryKind::kDirectory ? 0 : static_cast<uint32_t>(entry.size);
  fields_[0] = DosAttribute(entry);
  const auto put = [this](size_t at, uint16_t word) {
    fields_[at] = static_cast<uint8_t>(word & 0xFF);
    fields_[at + 1] = static_cast<uint8_t>(word >> 8);
  };
  put(FindRecord::kTimeOffset - FindRecord::kAttributeOffset, time_word);
  put(FindRecord::kDateOffset - FindRecord::kAttributeOffset, date_word);
  put(FindRecord::kSizeOffset - FindRecord::kAttributeOffset, static_cast<uint16_t>(size));
  put(FindRecord::kSizeOffset + 2 - FindRecord::kAttributeOffset,
      static_cast<uint16_t>(size >> 16));
}

void FoundEntry::FillRecord(FindRecord& record) const {
  std::copy(fields_.begin(), fields_.end(), record.bytes.begin() + FindRecord::kAttributeOffset);
  // The name and its zero byte; what lies behind it stays as it was.
  char* const name = reinterpret_cast<char*>(record.bytes.data()) + FindRecord::kNameOffset;
  name[PutName(name)] = 0;
}

FoundEntry FoundEntry::OfRecord(const FindRecord& record) {
  const char* const name =
      reinterpret_cast<const char*>(record.bytes.data()) + FindRecord::kNameOffset;
  const char* const end = std::find(name, name + FindRecord::kNameLength, '\0');
  FoundEntry entry(std::string_view(name, static_cast<size_t>(end - name)));
  std::copy_n(record.bytes.begin() + FindRecord::kAttributeOffset, entry.fields_.size(),
              entry.fields_.begin());
  return entry;
}

void ReadMatchingNames(DirectoryReader& directory, std::string_view mask, NameReading& reading,
                       const NameVisitor& also) {
  reading = NameReading{};
  reading.done = true;
  const DosMask compiled = MakeDosMask(mask);
  FoundTable& kept = reading.names;
  const Status status = directory.ReadDirectory([&](std::string_view name) {
    if (also) also(name);
    if (!MatchesDosMask(compiled, name) || !IsDosShortName(name)) return;
    kept.Append(FoundEntry(name));
  });
  reading.status = status;
  // Many file systems hand out a directory's names in the order their
  // files were made (xfs, btrfs) or in its reverse (tmpfs), and mail is
  // numbered as it comes: such a reading is sorted already, or reversed.
  if (std::is_sorted(kept.rbegin(), kept.rend())) {
    std::reverse(kept.begin(), kept.end());
  } else if (!std::is_sorted(kept.begin(), kept.end())) {
    std::sort(kept.begin(), kept.end());
  }
}

namespace {

// Ends find first with the directory's or the named entry's failure.
uint16_t FailSearch(SearchState& search, const Status& failure, std::string_view entry) {
  search.found.Truncate(0);
  search.failure = failure;
  search.failed_entry = entry;
  return static_cast<uint16_t>(DosError::kPathNotFound);
}

}  // namespace

uint16_t FindEvery(DirectoryReader& directory, SearchState& search, const SearchRequest& request) {
  search = SearchState{};
  NameReading own;
  NameReading& names = request.reading != nullptr ? *request.reading : own;
  if (!names.done) ReadMatchingNames(directory, request.mask, names);
  if (!names.status.ok()) return FailSearch(search, names.status, {});

  // Read-only and archive entries are always found; hidden, system and
  // directory entries only when the mask asks for them.
  constexpr uint8_t kSelective = kAttributeHidden | kAttributeSystem | kAttributeDirectory;
  // The found entries are the read names, filled in where they stand and
  // closed up over those not found: one table of the matches, never two.
  search.found = std::move(names.names);
  FoundTable& found = search.found;
  size_t kept = 0;
  char name[FoundEntry::kMostNameBytes];
  for (size_t i = 0; i < found.size(); ++i) {
    const std::string_view shown(name, found[i].PutName(name));
    DirectoryEntry entry;
    const Status status = directory.LookUp(shown, entry);
    // Gone since the reading: not there to be found.
    if (IsNotThere(status.code())) continue;
    if (!status.ok()) return FailSearch(search, status, shown);
    if ((DosAttribute(entry) & kSelective & ~request.attributes) != 0) continue;
    found[i].SetFields(entry);
    found[kept++] = found[i];
  }
  found.Truncate(kept);
  if (found.empty()) return static_cast<uint16_t>(DosError::kFileNotFound);
  return 0;
}

uint16_t FindFirst(DirectoryReader& directory, SearchState& search, const SearchRequest& request,
                   FindRecord& record) {
  if (const uint16_t ax = FindEvery(directory, search, request); ax != 0) return ax;
  return FindNext(search, record);
}

uint16_t FindNext(SearchState& search, FindRecord& record) {
  if (search.next >= search.found.size()) {
    return static_cast<uint16_t>(DosError::kNoMoreFiles);
  }
  search.found[search.next++].FillRecord(record);
  return 0;
}

FoundTable TakeFound(SearchState& search) {
  search.next = 0;
  return std::exchange(search.found, {});
}

}  // namespace tidewell
