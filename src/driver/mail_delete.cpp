#include "driver/mail_delete.h"

#include <utility>

#include "driver/service_failure.h"
#include "listing/mail_listing.h"
#include "search/dos_search.h"

namespace tidewell {

std::string DeletionName(std::string_view name_field) {
  const std::string_view base_columns = name_field.substr(0, kBaseNameWidth);
  const std::string_view base = base_columns.substr(0, base_columns.find(' '));
  const std::string_view extension = name_field.size() > kBaseNameWidth
                                         ? name_field.substr(kBaseNameWidth, 4)
                                         : std::string_view();
  // Made in one string: a name fits its inline room, and this runs once
  // per old file.
  std::string name(base);
  name.append(extension);
  return name;
}

Stop HoldDirectory(Removals& removals, const std::string& name) {
  if (const Status held = removals.HoldDirectoryForRemoval(); !held.ok()) {
    return RunStop(Service::kDirectoryHold, held, name);
  }
  return std::nullopt;
}

namespace {

DeletionOutcome Stopped(FatalStop stop) {
  DeletionOutcome outcome;
  outcome.stop = std::move(stop);
  return outcome;
}

// Why the claim of `name` failed, or nothing for a preview's file that a
// real run took meanwhile, which the preview goes on past.
Stop ClaimFailure(const Status& claimed, bool remove, const std::string& name) {
  const bool gone = IsNotThere(claimed.code());
  if (!remove && gone) return std::nullopt;
  // A preview stops, saying so, when a real run is at work here: what it
  // would show is being changed under it.
  if (!remove &&
      (claimed.code() == DosError::kLockViolation ||
       claimed.code() == DosError::kSharingViolation) &&
      !claimed.words().empty()) {
    return RunStop(Service::kLogOpen, claimed, name,
                   claimed.code() == DosError::kLockViolation
                       ? "not previewed, a run is removing mail files here now"
                       : "not previewed, another program holds the directory locked");
  }
  // A file that is gone needs no more words than the table's.
  return ServiceStop(Service::kDeleteFind, gone ? Status::Error(claimed.code()) : claimed, name);
}

// What DOS would refuse the delete of the claimed file for: what its search
// with attribute mask 0 would not find, a read-only file, and one that
// another program has open (a sharing violation, for a preview too).
Stop DosRefusal(const DirectoryEntry& entry, const RemovalClaim& claim, const std::string& name) {
  const uint8_t attribute = DosAttribute(entry);
  if ((attribute & kAttributeDirectory) != 0) {
    return DeleteRefusalStop(DeleteRefusal::kDirectory, name);
  }
  if ((attribute & (kAttributeHidden | kAttributeSystem)) != 0) {
    return DeleteRefusalStop(entry.kind == EntryKind::kOther ? DeleteRefusal::kNotRegular
                                                             : DeleteRefusal::kHiddenOrSystem,
                             name);
  }
  if ((attribute & kAttributeReadOnly) != 0) {
    return DeleteRefusalStop(DeleteRefusal::kReadOnly, name);
  }
  if (claim.InUse()) return DeleteRefusalStop(DeleteRefusal::kInUse, name, claim.InUseWords());
  return std::nullopt;
}

// The removal's failure: "Access denied" says it all; a failure of another
// kind says why, and so does a sharing violation in the system's own
// words, where it has them (Windows).
FatalStop RemovalFailure(const Status& status, const std::string& name) {
  const DosError error = status.code();
  const bool plain = error == DosError::kFileNotFound || error == DosError::kAccessDenied;
  return ServiceStop(Service::kDeleteRemove, plain ? Status::Error(error) : status, name);
}

}  // namespace

DeletionOutcome DeleteMailFile(Removals& removals, Signals& signals, std::string_view deletion_name,
                               const DeletionRequest& request) {
  const std::string name(deletion_name);
  // The file is held from this look until its removal, so that what was
  // looked at is what goes.
  DirectoryEntry entry;
  std::unique_ptr<RemovalClaim> claim;
  DeletionOutcome outcome;
  if (request.remove) {
    if (Stop stop = HoldDirectory(removals, name)) return Stopped(std::move(*stop));
  }
  const Status claimed = request.remove ? removals.ClaimForRemoval(deletion_name, entry, claim)
                                        : removals.ClaimForPreview(deletion_name, entry, claim);
  if (!claimed.ok()) {
    if (Stop stop = ClaimFailure(claimed, request.remove, name)) return Stopped(std::move(*stop));
    outcome.there = false;
    return outcome;
  }
  // Written since the listing: the file is as old as it is now.
  if (request.still_old && !request.still_old(entry)) {
    outcome.young = true;
    return outcome;
  }
  if (Stop stop = DosRefusal(entry, *claim, name)) return Stopped(std::move(*stop));
  outcome.check = claim->Check();
  if (!request.remove) return outcome;
  // From here to the file's log line, a signal that would end the run
  // waits: the removal and its line go together.
  outcome.signals = signals.HoldSignals();
  if (const Status status = claim->Remove(); !status.ok()) {
    // The signals wait no longer once the removal has failed.
    outcome.signals.reset();
    return Stopped(RemovalFailure(status, name));
  }
  outcome.opened_during_removal = claim->OpenedDuringRemoval();
  if (!outcome.opened_during_removal) outcome.removed = std::move(claim);
  return outcome;
}

}  // namespace tidewell
