// The run log "TideWell.Log": opened for appending once per run, one block
// of lines per run, each line in the file as soon as it is complete.
#ifndef TIDEWELL_DRIVER_RUN_LOG_H_
#define TIDEWELL_DRIVER_RUN_LOG_H_

#include <cstdint>
#include <string_view>

#include "dos/dos_search.h"
#include "driver/run_state.h"
#include "platform/platform.h"

namespace tidewell {

inline constexpr std::string_view kRunLogName = "TideWell.Log";
inline constexpr std::string_view kSeparatorLine =
    "\xC4[\xFE]\xC4\xC4\xC4\xC4\xC4\xC4\xC4";

/// Opens the log, creating it when missing, and finds where the block goes:
/// at the first end-of-file mark (1Ah) of the last 128 bytes, which is cut
/// off with everything behind it, or else at the end, after a line end when
/// the log stops in the middle of a line. A log of another case
/// (TIDEWELL.LOG) is the log when no "TideWell.Log" exists. The log is held
/// for this run alone from here to its close. The log's name is looked for
/// in `directory`, the run's reading of its directory for the listing, read
/// here when the name has to be looked for.
void OpenRunLog(Platform& platform, RunState& state, NameReading& directory);
/// The same with a reading of its own, for a caller that lists nothing.
inline void OpenRunLog(Platform& platform, RunState& state) {
  NameReading directory;
  OpenRunLog(platform, state, directory);
}

void WriteHeaderLine(Platform& platform, RunState& state);
void WriteRetentionLine(Platform& platform, RunState& state);
void WriteDeletionLine(Platform& platform, RunState& state,
                       std::string_view deletion_name,
                       std::string_view date_text, int32_t FileAge);
void WriteSummaryLine(Platform& platform, RunState& state);
void WriteEndLine(Platform& platform, RunState& state);
void WriteSeparatorLine(Platform& platform, RunState& state);

/// Closes the log at the normal end of the run.
void CloseRunLog(Platform& platform, RunState& state);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_RUN_LOG_H_
