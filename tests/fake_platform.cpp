/*
 * Runs the file services of the unit tests against one map of entries and contents, with no disk
 * behind it. Claims, open files and signal holds are small objects that keep a reference to the
 * platform, so it must outlive them; they count themselves in when made and out when closed or
 * destroyed, which lets a test look for leaks. A removal goes from ClaimForRemoval through the
 * claim's Remove to RemoveEntry, and log writing goes from OpenFile to the handle it returns.
 * Calls that can be made to fail first pass through Injected, which numbers them, and then consult
 * the maps a test has filled by name.
 */
#include "fake_platform.h"

#include <algorithm>

#include "dos/column_text.h"
#include "dos/dos_names.h"
#include "platform/file_checks.h"

namespace tidewell {
namespace {

// What an injected failure returns: its error and the system's words.
Status Injection(const FakePlatform::Failure& failure) {
  return Status::Error(failure.error, failure.text);
}

}  // namespace

// An entry of this name that is already there is updated in place, so its content stays. The
// reference returned holds until the entry is erased, since a std::map does not move its nodes.
FakePlatform::File& FakePlatform::AddFile(const std::string& name, int year, int month, int day,
                                          EntryKind kind) {
  File& file = directory[name];
  file.entry.name = name;
  file.entry.kind = kind;
  file.entry.modified = LocalDateTime{year, month, day, 12, 0, 0};
  return file;
}

// The count rises before the lookup, so positions start at 1, and calls that succeed count too.
// With a failure set for position 2 of kAppend, the first append finds nothing, the second gets
// the failure and the third finds nothing again.
const FakePlatform::Failure* FakePlatform::Injected(Call call) {
  const auto found = failures.find({call, ++calls[call]});
  if (found == failures.end()) return nullptr;
  return &found->second;
}

// Without case matching this is a linear search, and of two names that differ only in case the
// first in byte order wins. Callers go on with the key found, not the name asked for.
std::map<std::string, FakePlatform::File>::iterator FakePlatform::Find(std::string_view name) {
  if (names_match_case) return directory.find(std::string(name));
  return std::find_if(directory.begin(), directory.end(),
                      [name](const auto& file) { return EqualsIgnoringCase(file.first, name); });
}

ClockReading FakePlatform::Now() {
  ++now_calls;
  return clock;
}

void FakePlatform::ConsoleMoveToColumn(int from, int to) { console += ColumnMoveAsText(from, to); }

Status FakePlatform::EnterDirectory(std::string_view path) {
  const auto error = enter_errors.find(std::string(path));
  if (error != enter_errors.end()) {
    return Status::Error(error->second, "No such file or directory");
  }
  // Only paths that were entered are recorded; a refused one returns above.
  entered.emplace_back(path);
  return Status::Ok();
}

// The names are gathered before the first visit, so a visitor may remove entries without upsetting
// the loop; a name removed that way is still handed over. Names in `directory_order` that have no
// entry are left out.
Status FakePlatform::ReadDirectory(const NameVisitor& visit) {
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
    // With `takes` at 2 and five names, two are visited and the error comes before the third. If
    // `takes` is the number of names or more, all are visited and the return after the loop still
    // reports the failure.
    if (failure != nullptr && handed == failure->takes) return Injection(*failure);
    visit(name);
    ++handed;
  }
  return failure != nullptr ? Injection(*failure) : Status::Ok();
}

Status FakePlatform::LookUp(std::string_view name, DirectoryEntry& entry) {
  if (const Failure* failure = Injected(Call::kLookUp)) return Injection(*failure);
  const auto found = Find(name);
  if (found == directory.end()) return Status::Error(DosError::kFileNotFound);
  entry = found->second.entry;
  return Status::Ok();
}

// An answer set by a test is found by the exact name, whatever the case rule, and is returned
// whole. Otherwise a missing entry is neither there nor writable.
WriteAccess FakePlatform::WriteAccessOf(std::string_view name) {
  if (const auto set = write_access.find(std::string(name)); set != write_access.end()) {
    return set->second;
  }
  WriteAccess access;
  access.there = name.empty() || Find(name) != directory.end();
  access.may_write = access.there;
  access.owner = account;
  return access;
}

class FakePlatform::Claim final : public RemovalClaim {
 public:
  Claim(FakePlatform& platform, std::string name, bool in_use, InUseCheck check)
      : platform_(platform), name_(std::move(name)), in_use_(in_use), check_(check) {
    ++platform_.claims_held;
  }
  ~Claim() override { --platform_.claims_held; }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  bool InUse() const override { return in_use_; }
  InUseCheck Check() const override { return check_; }
  // Whether the removal worked is kept, because LetGo acts only after one that did.
  Status Remove() override {
    opened_ = platform_.opened_during_removal.count(name_) != 0;
    Status status = platform_.RemoveEntry(name_);
    removed_ = status.ok();
    return status;
  }
  bool OpenedDuringRemoval() const override { return opened_; }
  // Acts once, and only after a successful removal, so repeated calls do not add to the records.
  // The three lists grow together: the same index in each speaks of the same claim.
  void LetGo() override {
    if (!removed_ || let_go_) return;
    let_go_ = true;
    platform_.let_go.push_back(name_);
    platform_.claims_at_let_go.push_back(platform_.claims_made);
    platform_.signals_held_at_let_go.push_back(platform_.signals_held);
    if (platform_.opened_after_removal.count(name_) != 0) opened_ = true;
  }

 private:
  FakePlatform& platform_;
  std::string name_;
  bool in_use_;
  InUseCheck check_;
  bool opened_ = false;
  bool removed_ = false;
  bool let_go_ = false;
};

// The old claim is dropped first, so the caller holds none when the look fails, though
// `claims_made` has still gone up. After the look the code uses `entry.name`, the stored spelling,
// because the tests' maps are searched by exact name.
Status FakePlatform::ClaimForRemoval(std::string_view name, DirectoryEntry& entry,
                                     std::unique_ptr<RemovalClaim>& claim) {
  claim.reset();
  ++claims_made;
  if (Status status = LookUp(name, entry); !status.ok()) return status;
  const auto modified = modified_at_claim.find(entry.name);
  if (modified != modified_at_claim.end()) entry.modified = modified->second;
  bool held = in_use.count(entry.name) != 0;
  // Each claim uses up one: with a count of 2 the first two claims find the file in use and the
  // third finds it closed.
  if (const auto closing = in_use_for_claims.find(entry.name);
      closing != in_use_for_claims.end() && closing->second > 0) {
    --closing->second;
    held = true;
  }
  const auto check = in_use_checks.find(entry.name);
  // With `in_use_seen` false the claim reports the file free, while RemoveEntry still consults
  // `in_use` itself and refuses.
  claim =
      std::make_unique<Claim>(*this, entry.name, held && in_use_seen,
                              check == in_use_checks.end() ? InUseCheck::kChecked : check->second);
  return Status::Ok();
}

// A preview that is let through also counts in `claims_made`, as it ends in ClaimForRemoval; a
// refused one counts in `preview_claims` alone and leaves the claim null.
Status FakePlatform::ClaimForPreview(std::string_view name, DirectoryEntry& entry,
                                     std::unique_ptr<RemovalClaim>& claim) {
  ++preview_claims;
  claim.reset();
  if (run_in_progress)
    return Status::Error(DosError::kLockViolation, "Resource temporarily unavailable");
  return ClaimForRemoval(name, entry, claim);
}

class FakePlatform::Hold final : public SignalHold {
 public:
  explicit Hold(FakePlatform& platform) : platform_(platform) {
    ++platform_.signal_holds;
    ++platform_.signals_held;
  }
  ~Hold() override { --platform_.signals_held; }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  // Read from the platform at the time of asking, so a test can raise the signal while the hold is
  // held.
  bool Waiting() const override { return platform_.signal_waiting; }

 private:
  FakePlatform& platform_;
};

std::unique_ptr<SignalHold> FakePlatform::HoldSignals() { return std::make_unique<Hold>(*this); }

// The order decides which error a test sees: the injected failure, then the one set by name, then
// the sharing violation, and only then a missing file.
Status FakePlatform::RemoveEntry(std::string_view name) {
  if (confinements.empty()) ++removals_unconfined;
  if (const Failure* failure = Injected(Call::kRemoveEntry)) return Injection(*failure);
  const auto error = remove_errors.find(std::string(name));
  if (error != remove_errors.end()) return Status::Error(error->second);
  if (in_use.count(std::string(name)) != 0) {
    return Status::Error(DosError::kSharingViolation);
  }
  const auto found = Find(name);
  if (found == directory.end()) return Status::Error(DosError::kFileNotFound);
  // The stored name is copied before the erase, which destroys the key `found` points to.
  removed.push_back(found->first);
  directory.erase(found);
  return Status::Ok();
}

// A file of the directory, by its name; it stays there while open.
class FakePlatform::OpenedFile final : public LogFile {
 public:
  OpenedFile(FakePlatform& platform, std::string name)
      : platform_(platform), name_(std::move(name)) {
    ++platform_.open_handles;
  }
  ~OpenedFile() override {
    // Close has already counted a closed handle out; without the test it would be counted twice.
    if (open_) --platform_.open_handles;
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  Status Size(int64_t& size) override {
    if (const Failure* failure = platform_.Injected(Call::kFileSize)) return Injection(*failure);
    size = static_cast<int64_t>(Content().size());
    return Status::Ok();
  }

  // An offset at or past the end reads 0 bytes and succeeds. From 10 bytes, a read at offset 8
  // into a span of 4 gets 2.
  Status ReadAt(int64_t offset, std::span<char> into, size_t& got) override {
    got = 0;
    if (const Failure* failure = platform_.Injected(Call::kReadAt)) return Injection(*failure);
    const std::string& content = Content();
    const size_t start = std::min(content.size(), static_cast<size_t>(offset));
    got = std::min(into.size(), content.size() - start);
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(start), got, into.begin());
    return Status::Ok();
  }

  Status Truncate(int64_t size) override {
    if (const Failure* failure = platform_.Injected(Call::kTruncate)) return Injection(*failure);
    // A size beyond the present end lengthens the content with zero bytes.
    Content().resize(static_cast<size_t>(size));
    return Status::Ok();
  }

  Status Append(std::string_view bytes, size_t& placed) override {
    ++platform_.appends;
    if (platform_.signals_held > 0) ++platform_.appends_with_signals_held;
    std::string& content = Content();
    // A failing append can still leave part of its bytes, like a disk that fills up: with `takes`
    // at 5 and 12 bytes given, 5 are added, `placed` is 5 and the error is returned.
    if (const Failure* failure = platform_.Injected(Call::kAppend)) {
      placed = std::min(failure->takes, bytes.size());
      content += bytes.substr(0, placed);
      return Injection(*failure);
    }
    content += bytes;
    placed = bytes.size();
    return Status::Ok();
  }

  Status Sync() override {
    ++platform_.syncs;
    if (const Failure* failure = platform_.Injected(Call::kSyncFile)) return Injection(*failure);
    return Status::Ok();
  }

  // The handle is given up before the injected failure is looked for, so a failed close still
  // closes. A second Close returns kInvalidHandle and is not counted as a kCloseFile call.
  Status Close() override {
    if (!open_) return Status::Error(DosError::kInvalidHandle);
    open_ = false;
    --platform_.open_handles;
    if (const Failure* failure = platform_.Injected(Call::kCloseFile)) return Injection(*failure);
    return Status::Ok();
  }

 private:
  // Looked up anew on each call, so handles on one file see each other's writes. `at` throws if
  // the entry has been removed meanwhile.
  std::string& Content() { return platform_.directory.at(name_).content; }

  FakePlatform& platform_;
  std::string name_;
  bool open_ = true;
};

Status FakePlatform::OpenFile(std::string_view name, bool create, std::unique_ptr<LogFile>& file) {
  if (confinements.empty()) ++opens_unconfined;
  if (const Failure* failure = Injected(Call::kOpenFile)) {
    return Injection(*failure);
  }
  const std::string key(name);
  const auto error = open_errors.find(key);
  if (error != open_errors.end()) return Status::Error(error->second);
  auto found = Find(name);
  if (found == directory.end()) {
    if (!create) return Status::Error(DosError::kFileNotFound);
    // Met only when the file is missing and `create` is true; a file already there opens
    // regardless.
    if (create_error != DosError::kNone) return Status::Error(create_error);
    found = directory.emplace(key, File{}).first;
    found->second.entry.name = key;
  }
  const DirectoryEntry& entry = found->second.entry;
  // A file just created passes through the same checks as an old one, and its entry stays in the
  // directory even if they refuse it.
  if (Status status =
          CheckOpenedLog({entry.kind == EntryKind::kRegular, entry.links, entry.owner_writable});
      !status.ok()) {
    return status;
  }
  if (const auto owner = owners.find(found->first);
      owner != owners.end() && owner->second.standing == OwnerStanding::kOther) {
    return Status::Error(DosError::kAccessDenied);
  }
  file = std::make_unique<OpenedFile>(*this, found->first);
  return Status::Ok();
}

Status FakePlatform::OwnerOf(std::string_view name, FileOwner& owner) {
  const auto found = Find(name);
  if (found == directory.end()) return Status::Error(DosError::kFileNotFound);
  const auto known = owners.find(found->first);
  owner = known == owners.end() ? FileOwner{} : known->second;
  return Status::Ok();
}

class FakePlatform::ReadingFile final : public ReadOnlyFile {
 public:
  ReadingFile(FakePlatform& platform, std::string name)
      : platform_(platform), name_(std::move(name)) {
    ++platform_.read_opens;
  }
  ~ReadingFile() override { --platform_.read_opens; }
  ReadingFile(const ReadingFile&) = delete;
  ReadingFile& operator=(const ReadingFile&) = delete;

  Status Read(std::span<char> into, size_t& got) override {
    got = 0;
    if (const Failure* failure = platform_.Injected(Call::kRead)) return Injection(*failure);
    // Injected has just counted this read, so the count is its own number, running over all files
    // opened for reading. A read that fails by injection returns before anything is appended.
    if (const auto appended = platform_.appended_before_read.find(platform_.calls[Call::kRead]);
        appended != platform_.appended_before_read.end()) {
      platform_.directory.at(name_).content += appended->second;
    }
    // Read where it stands now, as a file another run appends to.
    static const std::string kNone;
    // A file removed since it was opened reads as empty, not as an error.
    const auto file = platform_.directory.find(name_);
    const std::string& content = file == platform_.directory.end() ? kNone : file->second.content;
    const size_t start = std::min(content.size(), offset_);
    // The smallest of three limits: with 10000 bytes of content, a span of 8192 and a `read_piece`
    // of 4096, successive reads get 4096, 4096, 1808 and then 0.
    got = std::min({into.size(), platform_.read_piece, content.size() - start});
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(start), got, into.begin());
    offset_ += got;
    return Status::Ok();
  }

  Status Size(int64_t& size) override {
    if (const Failure* failure = platform_.Injected(Call::kReadingSize)) {
      return Injection(*failure);
    }
    size = static_cast<int64_t>(platform_.Content(name_).size());
    return Status::Ok();
  }

  Status Seek(int64_t offset) override {
    if (const Failure* failure = platform_.Injected(Call::kSeek)) return Injection(*failure);
    // Not checked against the size: after a seek past the end, Read gets 0 bytes.
    offset_ = static_cast<size_t>(offset);
    return Status::Ok();
  }

 private:
  FakePlatform& platform_;
  std::string name_;
  size_t offset_ = 0;
};

Status FakePlatform::OpenForReading(std::string_view name, std::unique_ptr<ReadOnlyFile>& file) {
  if (const Failure* failure = Injected(Call::kOpenForReading)) return Injection(*failure);
  const auto error = open_errors.find(std::string(name));
  if (error != open_errors.end()) return Status::Error(error->second);
  const auto found = Find(name);
  if (found == directory.end()) return Status::Error(DosError::kFileNotFound);
  const DirectoryEntry& entry = found->second.entry;
  // The last value is fixed at true, so the entry's `owner_writable` plays no part in opening for
  // reading. `owners` is not consulted either.
  if (Status status = CheckOpenedLog({entry.kind == EntryKind::kRegular, entry.links, true});
      !status.ok()) {
    return status;
  }
  file = std::make_unique<ReadingFile>(*this, found->first);
  return Status::Ok();
}

// Finds by exact name even when `names_match_case` is false, and returns a copy that later writes
// do not change.
std::string FakePlatform::Content(const std::string& name) const {
  const auto found = directory.find(name);
  return found == directory.end() ? std::string() : found->second.content;
}

}  // namespace tidewell
