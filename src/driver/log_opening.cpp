#include "driver/log_opening.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos_names.h"
#include "driver/service_failure.h"
#include "listing/mail_listing.h"

namespace tidewell {
namespace {

constexpr std::string_view kHardLinks = "has other names (hard links)";
// What to do about a log of another account's.
constexpr std::string_view kOwnerFix = "chown the log to the mail's owner or run as its owner";

// Why an existing log was refused, in plain words, from what stands under
// its name and who owns it; the table's words when nothing there explains
// it. `status` is the refusal: the system's words when the system refused.
std::string AppendRefusalCause(DirectoryReader& directory, Files& files, const std::string& name,
                               const Status& status) {
  // The open goes by the mode alone, and so does its reason.
  DirectoryEntry entry;
  if (!directory.LookUp(name, entry).ok()) return {};
  if (std::string refused = LogEntryRefusal(entry); !refused.empty()) return refused;
  // A run as root first leaves a log that the mail's owner may not write;
  // a log of any other account is refused by the platform itself.
  FileOwner owner;
  if (files.OwnerOf(name, owner).ok() && !owner.account.empty()) {
    if (owner.standing == OwnerStanding::kOther) {
      return "owned by " + owner.account + ", neither this run's account nor the directory's " +
             "owner; " + std::string(kOwnerFix);
    }
    if (owner.standing == OwnerStanding::kDirectoryOwner && !status.words().empty()) {
      return "owned by " + owner.account + ", the directory's owner, not this run's account; " +
             std::string(kOwnerFix);
    }
  }
  return "access denied";
}

FatalStop OpenStop(DirectoryReader& directory, Files& files, Service service,
                   const std::string& name, const Status& status) {
  // A refused access gets the reason that stands in the directory.
  if (status.code() == DosError::kAccessDenied) {
    return ServiceStop(service, status, name, AppendRefusalCause(directory, files, name, status));
  }
  return ServiceStop(service, status, name);
}

}  // namespace

void LogNameSearch::Take(std::string_view entry) {
  if (entry == kRunLogName) exact_ = true;
  if (first_.empty() && EqualsIgnoringCase(entry, kRunLogName)) first_ = std::string(entry);
}

std::string LogNameSearch::FirstInAnyCase() const {
  return first_.empty() ? std::string(kRunLogName) : first_;
}

std::string LogNameSearch::LogName() const {
  return exact_ ? std::string(kRunLogName) : FirstInAnyCase();
}

std::string_view ReadRefusal(const DirectoryEntry& entry) {
  switch (entry.kind) {
    case EntryKind::kSymlink:
      return "a symbolic link, not followed";
    case EntryKind::kDirectory:
      return "a directory, not a log";
    case EntryKind::kOther:
      return "not a regular file (a FIFO, device or socket)";
    case EntryKind::kRegular:
      break;
  }
  return entry.links > 1 ? kHardLinks : std::string_view();
}

std::string LogEntryRefusal(const DirectoryEntry& entry) {
  const std::string_view refused = ReadRefusal(entry);
  if (refused == kHardLinks) return std::string(kHardLinks);
  // Not opened at all: the open would block on a FIFO, or take a terminal.
  if (entry.kind == EntryKind::kOther) return "is " + std::string(refused) + ", not opened";
  if (!refused.empty()) return "is " + std::string(refused);
  if (!entry.owner_writable) return "read-only, cannot append";
  return {};
}

Stop OpenLogForAppending(Platform& platform, NameReading& directory, std::string& name,
                         std::unique_ptr<LogFile>& file) {
  name = std::string(kRunLogName);
  Status status = platform.OpenFile(name, false, file);
  if (status.code() == DosError::kFileNotFound) {
    LogNameSearch search;
    ReadMatchingNames(platform, kMailMask, directory,
                      [&search](std::string_view entry) { search.Take(entry); });
    // Without the whole reading the log's name is not known, and a log made
    // under its own name beside one in other capitals would split the record.
    if (!directory.status.ok()) return ListingStop(directory.status, {});
    name = search.FirstInAnyCase();
    if (name != kRunLogName) status = platform.OpenFile(name, false, file);
    if (status.code() == DosError::kFileNotFound) {
      // Opens a log that appeared meanwhile instead of emptying it.
      name = std::string(kRunLogName);
      status = platform.OpenFile(name, true, file);
      if (!status.ok()) return OpenStop(platform, platform, Service::kLogCreate, name, status);
    }
  }
  if (!status.ok()) return OpenStop(platform, platform, Service::kLogOpen, name, status);
  return std::nullopt;
}

Status OpenLogForReading(Files& files, DirectoryReader& directory, std::string& name,
                         std::unique_ptr<ReadOnlyFile>& file, std::vector<RotatedLog>& rotated) {
  name = std::string(kRunLogName);
  Status status = files.OpenForReading(name, file);
  if (!status.ok() && !IsNotThere(status.code())) return status;
  LogNameSearch search;
  RotatedLogs rotated_logs;
  Status reading = directory.ReadDirectory([&search, &rotated_logs](std::string_view entry) {
    search.Take(entry);
    rotated_logs.Take(entry);
  });
  if (!reading.ok()) {
    name = ".";
    return reading;
  }
  rotated = rotated_logs.NewestFirst();
  const std::string other = search.FirstInAnyCase();
  if (status.ok() || other == kRunLogName) return status;
  name = other;
  return files.OpenForReading(name, file);
}

std::string ReadRefusalWords(DirectoryReader& directory, const std::string& name) {
  DirectoryEntry entry;
  if (!directory.LookUp(name, entry).ok()) return "access denied";
  const std::string_view refused = ReadRefusal(entry);
  return refused.empty() ? "access denied" : std::string(refused);
}

}  // namespace tidewell
