// The table that --history shows: a title, a row for each run the log
// records, and notes of the lines of no run's block.
#ifndef TIDEWELL_DRIVER_HISTORY_TABLE_H_
#define TIDEWELL_DRIVER_HISTORY_TABLE_H_

#include <cstdint>
#include <string>

#include "driver/log_reader.h"

namespace tidewell {

/// The lines --history shows, each within 80 columns: a title line, then
/// for each run, newest last, a note of the lines skipped before it and its
/// line, and last a note of the lines skipped after it, or that no run is
/// logged.
std::string RunHistoryTitle();
void AddRunLines(std::string& text, const RunSummary& run);
void AddHistoryEnd(std::string& text, bool any_run, int64_t skipped_after);
/// All of them, for the runs that `reader` kept.
std::string RunHistoryText(const RunHistoryReader& reader);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_HISTORY_TABLE_H_
