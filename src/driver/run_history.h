// The run of --history: opens the log and its rotated logs read-only and
// unlocked, and feeds them, oldest first, to the reader of the log's blocks
// (log_reader.h), which the table (history_table.h) shows.
#ifndef TIDEWELL_DRIVER_RUN_HISTORY_H_
#define TIDEWELL_DRIVER_RUN_HISTORY_H_

#include "driver/history_table.h"
#include "driver/log_reader.h"
#include "driver/options.h"
#include "platform/platform.h"
#include "text/console.h"

namespace tidewell {

/// The run of --history: in the run's directory (after -C), confined to
/// reading it, shows the runs that its log records, changing nothing and
/// taking no lock. Returns the exit status: 0, 1 when the log is missing or
/// cannot be read (told on standard error), 2 for days given beside it.
int ShowRunHistory(Platform& platform, Console& console, const Options& options);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_RUN_HISTORY_H_
