// What the fatal stop does once a run's step has handed its stop up to the
// run's entry point: the report line, the closing of the log, and the key
// prompt when a person is at the console. The words of a stop are in
// text/fatal_stop.h, its line on standard error in text/console.h.
#ifndef TIDEWELL_DRIVER_FATAL_REPORT_H_
#define TIDEWELL_DRIVER_FATAL_REPORT_H_

#include <functional>

#include "driver/run_log.h"
#include "text/console.h"
#include "text/fatal_stop.h"

namespace tidewell {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitFatalStop = 1;
inline constexpr int kExitUsage = 2;
// A run that completed with --keep-going but left a mail file that was old
// enough: something failed, as after a fatal stop.
inline constexpr int kExitFilesLeft = 1;
// A run with --max-delete that found more mail files to delete than it
// allows, and so deleted none: a status of its own, as rsync's 25 for its
// own --max-delete, so that a script tells a night held back from one that
// failed.
inline constexpr int kExitOverDeleteCap = 25;

/// Reports the stop, closes the log and returns the exit status. The stop
/// is also told on standard error, always and before the key prompt, in
/// one line that names the file and the cause, for whoever reads a
/// scheduler's mail or journal or sits at the terminal. `before_prompt`
/// writes what the screen still owes before the key prompt. Nothing here
/// stops again: a log that cannot be closed either is left as it is.
int ReportFatalStop(Console& console, RunLog& log, const FatalStop& stop,
                    const std::function<void()>& before_prompt = {});

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_FATAL_REPORT_H_
