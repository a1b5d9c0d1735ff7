// The delete of one mail file, as DOS deletes an ordinary file: the claim
// that holds it from the look to its removal, the refusals of DOS (its
// attributes, a file in use), and the removal itself. Each outcome is a
// value, its failure in it.
#ifndef TIDEWELL_DRIVER_MAIL_DELETE_H_
#define TIDEWELL_DRIVER_MAIL_DELETE_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/fatal_stop.h"

namespace tidewell {

/// The file name of an entry's name field: the base name (up to its first
/// blank, or all 8 columns) followed by the extension as listed.
std::string DeletionName(std::string_view name_field);

/// What one deletion is asked to do beyond the DOS delete.
struct DeletionRequest {
  /// False: only checks that the delete could go ahead (a preview).
  bool remove = true;
  /// Judges the file again by what its claim read: the time stamp under the
  /// claim, which no program can change until the removal. False leaves
  /// the file, silently, as a young one; unset, the listing's judgement
  /// stands.
  std::function<bool(const DirectoryEntry& entry)> still_old;
};

/// What one deletion came to.
struct DeletionOutcome {
  bool there = true;   // false: gone since the listing (a preview only)
  bool young = false;  // no longer old enough: left
  /// What the in-use check rested on.
  InUseCheck check = InUseCheck::kChecked;
  /// Another program opened the file as it was removed.
  bool opened_during_removal = false;
  /// Taken just before the removal: the signals that would end the run
  /// wait until it is let go, once the file's log line is written.
  std::unique_ptr<SignalHold> signals;
  /// The claim of a file removed and not yet told as opened: it watches for
  /// a late opener until RemovalClaim::LetGo, which the pass makes once the
  /// next file is claimed, or at its end.
  std::unique_ptr<RemovalClaim> removed;
  /// Why the file was not deleted: a missing entry, a directory, a hidden,
  /// system or special file is "File not found", a read-only file
  /// "Path/File access error", an entry that cannot be looked at is told
  /// with the system's reason. A stop that is about the run as a whole
  /// (FatalStop::ends_run): another program holds the directory.
  Stop stop;
};

/// Holds the directory against previews for the removals, or stops the
/// run, naming the holder; `name` is the file that would have gone next.
[[nodiscard]] Stop HoldDirectory(Removals& removals, const std::string& name);

/// Deletes the one entry of exactly this name, as DOS deletes an ordinary
/// file, with what the request asks. A preview (`remove` false) only
/// checks that the delete could go ahead, and tells an entry that is no
/// longer there (`there` false) instead of stopping.
[[nodiscard]] DeletionOutcome DeleteMailFile(Removals& removals, Signals& signals,
                                             std::string_view deletion_name,
                                             const DeletionRequest& request);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_MAIL_DELETE_H_
