// What the fatal stop does once a failure has been caught at the run's entry
// point: the report line, the closing of the log, and the key prompt when a
// person is at the console.
#ifndef TIDEWELL_DRIVER_FATAL_REPORT_H_
#define TIDEWELL_DRIVER_FATAL_REPORT_H_

#include <functional>
#include <string>

#include "driver/run_log.h"
#include "platform/platform.h"
#include "text/fatal_stop.h"
#include "text/output.h"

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

/// Reports the failure, closes the log and returns the exit status. The
/// failure is also told on standard error, always and before the key
/// prompt, in one line that names the file and the cause, for whoever reads
/// a scheduler's mail or journal or sits at the terminal. `before_prompt` writes what the screen
/// still owes before the key prompt. Nothing here raises again: a log that cannot be closed either
/// is left as it is.
int ReportFatalStop(Platform& platform, ConsoleState& console, RunLog& log, const FatalStop& stop,
                    const std::function<void()>& before_prompt = {});

/// The line for standard error: "tidewell: SUBJECT: CAUSE (MESSAGE)", the
/// system's own word for the error in place of the message when it has one,
/// the control characters of the subject escaped. The cause is in the words
/// of the system the line is for: `conventions` of Windows have folders.
std::string FailureErrorLine(const FatalStop& stop, const CommandLineConventions& conventions);
/// What that line says after "tidewell: " and before its line end, as the
/// log tells why a run stopped.
std::string FailureWords(const FatalStop& stop, const CommandLineConventions& conventions);
/// What it says of the subject: "CAUSE (MESSAGE)", as the log tells why a
/// file was left.
std::string FailureCauseWords(const FatalStop& stop, const CommandLineConventions& conventions);

/// `text` (the program's own words, never a name) as a Windows admin reads
/// it, where the system's switches are written "/x": a directory is a
/// folder there ("is a folder, not removed").
std::string SystemWords(std::string_view text, const CommandLineConventions& conventions);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_FATAL_REPORT_H_
