// The pruning pass: ages every listed mail file against today, deletes
// those at least RetentionDays old and logs each deletion; keep-going, the
// cap's look and the dry run branch on what each delete came to. Its parts
// are units of their own: the delete (driver/mail_delete.h), a file's age
// (driver/file_age.h) and the cap (driver/delete_cap.h).
#ifndef TIDEWELL_DRIVER_PRUNING_PASS_H_
#define TIDEWELL_DRIVER_PRUNING_PASS_H_

#include <string_view>

#include "driver/delete_cap.h"
#include "driver/file_age.h"
#include "driver/mail_delete.h"
#include "driver/options.h"
#include "driver/run_state.h"
#include "platform/platform.h"
#include "text/console.h"
#include "text/fatal_stop.h"

namespace tidewell {

/// Walks entries 1 to FoundCount once, in order, as the command line's
/// options ask, with the platform's clock, removals and signals. A dry run
/// deletes nothing and says what it would. With keep_going, a file that
/// DeleteMailFile refuses is told on standard error and counted in
/// LeftCount, and the walk goes on; a failure of the log stops it always.
/// With max_delete, every old file is first looked at as its delete would
/// look at it, and when more would go than the cap allows, none is
/// deleted: standard error says how many would have gone, and
/// OverDeleteCap is set. With verbose, each deletion line is shown too.
/// Returns the stop the pass came to.
[[nodiscard]] Stop PruneMailFiles(Platform& platform, Console& console, RunState& state,
                                  const Options& options);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_PRUNING_PASS_H_
