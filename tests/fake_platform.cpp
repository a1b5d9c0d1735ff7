#include "fake_platform.h"

#include <algorithm>

#include "dos/column_text.h"
#include "dos/dos_names.h"

namespace tidewell {

FakePlatform::File& FakePlatform::AddFile(const std::string& name, int year,
                                          int month, int day, EntryKind kind) {
  File& file = directory[name];
  file.entry.name = name;
  file.entry.kind = kind;
  file.entry.modified = LocalDateTime{year, month, day, 12, 0, 0};
  return file;
}

const FakePlatform::Failure* FakePlatform::Injected(Call call) {
  const auto found = failures.find({call, ++calls[call]});
  if (found == failures.end()) return nullptr;
  last_error_text_ = found->second.text;
  return &found->second;
}

std::map<std::string, FakePlatform::File>::iterator FakePlatform::Find(std::string_view name) {
  if (names_match_case) return directory.find(std::string(name));
  return std::find_if(directory.begin(), directory.end(),
                      [name](const auto& file) { return EqualsIgnoringCase(file.first, name); });
}

ClockReading FakePlatform::Now() {
  ++now_calls;
  return clock;
}

void FakePlatform::ConsoleMoveToColumn(int from, int to) {
  console += ColumnMoveAsText(from, to);
}

DosError FakePlatform::EnterDirectory(std::string_view path) {
  const auto error = enter_errors.find(std::string(path));
  if (error != enter_errors.end()) {
    last_error_text_ = "No such file or directory";
    return error->second;
  }
  entered.emplace_back(path);
  return DosError::kNone;
}

DosError FakePlatform::ReadDirectory(const NameVisitor& visit) {
  ++directory_reads;
  const Failure* failure = Injected(Call::kReadDirectory);
  std::vector<std::string> names;
  for (const std::string& name : directory_order) {
    if (directory.count(name) != 0) names.push_back(name);
  }
  for (const auto& [name, file] : directory) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  size_t handed = 0;
  for (const std::string& name : names) {
    if (failure != nullptr && handed == failure->takes) return failure->error;
    visit(name);
    ++handed;
  }
  return failure != nullptr ? failure->error : DosError::kNone;
}

DosError FakePlatform::LookUp(std::string_view name, DirectoryEntry& entry) {
  if (const Failure* failure = Injected(Call::kLookUp)) return failure->error;
  const auto found = Find(name);
  if (found == directory.end()) return DosError::kFileNotFound;
  entry = found->second.entry;
  return DosError::kNone;
}

class FakePlatform::Claim final : public RemovalClaim {
 public:
  Claim(FakePlatform& platform, std::string name, bool in_use)
      : platform_(platform), name_(std::move(name)), in_use_(in_use) {
    ++platform_.claims_held;
  }
  ~Claim() override { --platform_.claims_held; }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  bool InUse() const override { return in_use_; }
  DosError Remove() override { return platform_.RemoveEntry(name_); }

 private:
  FakePlatform& platform_;
  std::string name_;
  bool in_use_;
};

DosError FakePlatform::ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                                       std::unique_ptr<RemovalClaim>& claim) {
  claim.reset();
  if (const DosError error = LookUp(name, entry); error != DosError::kNone) return error;
  const bool held = in_use.count(entry.name) != 0;
  claim = std::make_unique<Claim>(*this, entry.name, held && in_use_seen);
  return DosError::kNone;
}

DosError FakePlatform::RemoveEntry(std::string_view name) {
  if (confinements.empty()) ++removals_unconfined;
  if (const Failure* failure = Injected(Call::kRemoveEntry)) return failure->error;
  const auto error = remove_errors.find(std::string(name));
  if (error != remove_errors.end()) return error->second;
  if (in_use.count(std::string(name)) != 0) {
    last_error_text_ = "";
    return DosError::kSharingViolation;
  }
  const auto found = Find(name);
  if (found == directory.end()) return DosError::kFileNotFound;
  removed.push_back(found->first);
  directory.erase(found);
  return DosError::kNone;
}

DosError FakePlatform::OpenFile(std::string_view name, bool create,
                                int& handle) {
  if (confinements.empty()) ++opens_unconfined;
  if (const Failure* failure = Injected(Call::kOpenFile)) return failure->error;
  const std::string key(name);
  const auto error = open_errors.find(key);
  if (error != open_errors.end()) return error->second;
  auto found = Find(name);
  if (found == directory.end()) {
    if (!create) return DosError::kFileNotFound;
    if (create_error != DosError::kNone) return create_error;
    found = directory.emplace(key, File{}).first;
    found->second.entry.name = key;
  }
  const DirectoryEntry& entry = found->second.entry;
  if (entry.kind != EntryKind::kRegular || !entry.owner_writable || entry.links > 1) {
    return DosError::kAccessDenied;
  }
  handle = next_handle_++;
  handles_[handle] = found->first;
  ++open_handles;
  return DosError::kNone;
}

DosError FakePlatform::FileSize(int handle, int64_t& size) {
  if (const Failure* failure = Injected(Call::kFileSize)) return failure->error;
  size = static_cast<int64_t>(directory.at(handles_.at(handle)).content.size());
  return DosError::kNone;
}

DosError FakePlatform::ReadAt(int handle, int64_t offset, std::span<char> into,
                              size_t& got) {
  got = 0;
  if (const Failure* failure = Injected(Call::kReadAt)) return failure->error;
  const std::string& content = directory.at(handles_.at(handle)).content;
  const size_t start = std::min(content.size(), static_cast<size_t>(offset));
  got = std::min(into.size(), content.size() - start);
  std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(start), got, into.begin());
  return DosError::kNone;
}

DosError FakePlatform::Truncate(int handle, int64_t size) {
  if (const Failure* failure = Injected(Call::kTruncate)) return failure->error;
  directory.at(handles_.at(handle)).content.resize(static_cast<size_t>(size));
  return DosError::kNone;
}

DosError FakePlatform::Append(int handle, std::string_view bytes, size_t& placed) {
  ++appends;
  std::string& content = directory.at(handles_.at(handle)).content;
  if (const Failure* failure = Injected(Call::kAppend)) {
    placed = std::min(failure->takes, bytes.size());
    content += bytes.substr(0, placed);
    return failure->error;
  }
  content += bytes;
  placed = bytes.size();
  return DosError::kNone;
}

DosError FakePlatform::SyncFile(int) {
  ++syncs;
  if (const Failure* failure = Injected(Call::kSyncFile)) return failure->error;
  return DosError::kNone;
}

DosError FakePlatform::CloseFile(int handle) {
  handles_.erase(handle);
  --open_handles;
  if (const Failure* failure = Injected(Call::kCloseFile)) return failure->error;
  return DosError::kNone;
}

std::string FakePlatform::Content(const std::string& name) const {
  const auto found = directory.find(name);
  return found == directory.end() ? std::string() : found->second.content;
}

}  // namespace tidewell
