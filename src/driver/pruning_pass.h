// The pruning pass: ages every listed mail file against today, deletes
// those at least RetentionDays old and logs each deletion.
#ifndef TIDEWELL_DRIVER_PRUNING_PASS_H_
#define TIDEWELL_DRIVER_PRUNING_PASS_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "driver/options.h"
#include "driver/run_state.h"
#include "platform/platform.h"

namespace tidewell {

/// The file name of an entry's name field: the base name (up to its first
/// blank, or all 8 columns) followed by the extension as listed.
std::string DeletionName(std::string_view name_field);

/// Deletes the one entry of exactly this name, as DOS deletes an ordinary
/// file: a missing entry, a directory, a hidden, system or special file is
/// "File not found", a read-only file "Path/File access error"; an entry
/// that cannot be looked at is reported with the system's reason. With
/// `remove` false it only checks that the delete could go ahead, and
/// returns false for an entry that is no longer there instead of stopping.
bool DeleteMailFile(Platform& platform, std::string_view deletion_name, bool remove = true);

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
};

/// DeleteMailFile, with what the request asks and the outcome told.
DeletionOutcome DeleteMailFile(Platform& platform, std::string_view deletion_name,
                               const DeletionRequest& request);

/// Walks entries 1 to FoundCount once, in order, as the command line's
/// options ask. A dry run deletes nothing and says what it would. With
/// keep_going, a file that DeleteMailFile refuses is told on standard error
/// and counted in LeftCount, and the walk goes on; a failure of the log
/// stops it always. With max_delete, every old file is first looked at as
/// its delete would look at it, and when more would go than the cap allows,
/// none is deleted: standard error says how many would have gone, and
/// OverDeleteCap is set. With verbose, each deletion line is shown too.
/// Finishes what earlier runs moved aside (Platform::FinishHeldFiles),
/// before the listing: says on standard error which files were put back
/// because they were written since, and each that could not be finished;
/// a holding place that is not the run's own stops the run.
void FinishHeldFiles(Platform& platform, RunState& state);

/// The files a run may delete under the cap, of `found` mail files.
int64_t DeleteCapFiles(const DeleteCap& cap, int32_t found);

/// Each listed entry, 1 to FoundCount, with its age in days as the pass
/// works it out against today, by the listing alone; nothing for a file
/// dated after today.
void ForEachListedAge(Platform& platform, RunState& state,
                      const std::function<void(int i, std::optional<int32_t> age)>& visit);
void PruneMailFiles(Platform& platform, RunState& state, const Options& options);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_PRUNING_PASS_H_
