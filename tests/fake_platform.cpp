#include "fake_platform.h"

#include <algorithm>

#include "platform/column_text.h"

namespace tidewell {

FakePlatform::File& FakePlatform::AddFile(const std::string& name, int year,
                                          int month, int day, EntryKind kind) {
  File& file = directory[name];
  file.entry.name = name;
  file.entry.kind = kind;
  file.entry.modified = LocalDateTime{year, month, day, 12, 0, 0};
  return file;
}

ClockReading FakePlatform::Now() {
  ++now_calls;
  return clock;
}

void FakePlatform::ConsoleMoveToColumn(int from, int to) {
  console += ColumnMoveAsText(from, to);
}

bool FakePlatform::ReadDirectory(const NameFilter& wanted,
                                 std::vector<DirectoryEntry>& entries) {
  ++directory_reads;
  if (!directory_readable) return false;
  for (const auto& [name, file] : directory) {
    if (wanted(name)) entries.push_back(file.entry);
  }
  return true;
}

DosError FakePlatform::LookUp(std::string_view name, DirectoryEntry& entry) {
  const auto found = directory.find(std::string(name));
  if (found == directory.end()) return DosError::kFileNotFound;
  entry = found->second.entry;
  return DosError::kNone;
}

DosError FakePlatform::RemoveEntry(std::string_view name) {
  const auto error = remove_errors.find(std::string(name));
  if (error != remove_errors.end()) return error->second;
  if (directory.erase(std::string(name)) == 0) return DosError::kFileNotFound;
  removed.emplace_back(name);
  return DosError::kNone;
}

DosError FakePlatform::OpenFile(std::string_view name, bool create,
                                int& handle) {
  const std::string key(name);
  const auto error = open_errors.find(key);
  if (error != open_errors.end()) return error->second;
  auto found = directory.find(key);
  if (found == directory.end()) {
    if (!create) return DosError::kFileNotFound;
    if (create_error != DosError::kNone) return create_error;
    found = directory.emplace(key, File{}).first;
    found->second.entry.name = key;
  }
  const DirectoryEntry& entry = found->second.entry;
  if (entry.kind != EntryKind::kRegular || !entry.owner_writable) {
    return DosError::kAccessDenied;
  }
  handle = next_handle_++;
  handles_[handle] = key;
  ++open_handles;
  return DosError::kNone;
}

DosError FakePlatform::FileSize(int handle, int64_t& size) {
  size = static_cast<int64_t>(directory.at(handles_.at(handle)).content.size());
  return DosError::kNone;
}

DosError FakePlatform::ReadAt(int handle, int64_t offset, std::span<char> into,
                              size_t& got) {
  const std::string& content = directory.at(handles_.at(handle)).content;
  const size_t start = std::min(content.size(), static_cast<size_t>(offset));
  got = std::min(into.size(), content.size() - start);
  std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(start), got, into.begin());
  return DosError::kNone;
}

DosError FakePlatform::Truncate(int handle, int64_t size) {
  directory.at(handles_.at(handle)).content.resize(static_cast<size_t>(size));
  return DosError::kNone;
}

DosError FakePlatform::Append(int handle, std::string_view bytes) {
  ++appends;
  if (appends == failing_append) {
    directory.at(handles_.at(handle)).content += bytes.substr(0, failing_append_takes);
    return append_error;
  }
  directory.at(handles_.at(handle)).content += bytes;
  return DosError::kNone;
}

DosError FakePlatform::CloseFile(int handle) {
  handles_.erase(handle);
  --open_handles;
  return close_error;
}

std::string FakePlatform::Content(const std::string& name) const {
  const auto found = directory.find(name);
  return found == directory.end() ? std::string() : found->second.content;
}

}  // namespace tidewell
