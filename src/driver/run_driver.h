// One run of the program, start to end: banner, retention, log header,
// listing, pruning, "Finis" and the log's closing lines.
#ifndef TIDEWELL_DRIVER_RUN_DRIVER_H_
#define TIDEWELL_DRIVER_RUN_DRIVER_H_

#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/fatal_stop.h"

namespace tidewell {

/// Runs once and returns the exit status: 0 after a normal run, 1 after a
/// fatal stop or a run with --keep-going that left an old mail file, 2 for
/// a command line it cannot run (usage).
int RunDriver(Platform& platform);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_RUN_DRIVER_H_
