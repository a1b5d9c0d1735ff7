// The run log "TideWell.Log": opened for appending once per run, one block
// of lines per run, each line in the file as soon as it is complete; and the
// lines of the run that go into it.
#ifndef TIDEWELL_DRIVER_RUN_LOG_H_
#define TIDEWELL_DRIVER_RUN_LOG_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "search/dos_search.h"
#include "text/output.h"

namespace tidewell {

inline constexpr std::string_view kRunLogName = "TideWell.Log";
inline constexpr std::string_view kSeparatorLine =
    "\xC4[\xFE]\xC4\xC4\xC4\xC4\xC4\xC4\xC4";

/// The log as one object: the open file, the place of the run's block in it,
/// whole lines appended, a dry run's collection, the sync and the close.
/// The file is the platform's LogFile, owned here from the open to the close.
class RunLog {
 public:
  /// A dry run's log keeps its lines, to show them, and opens no file.
  void CollectLines() { collect_ = true; }
  bool collecting() const { return collect_; }
  /// The lines kept so far, each with its line end.
  std::string_view collected() const { return collected_; }
  bool is_open() const { return file_ != nullptr; }
  /// The log's name as it stands in the directory, for failure reports.
  const std::string& name() const { return name_; }

  /// Opens the log, creating it when missing, and finds where the block
  /// goes: at the first end-of-file mark (1Ah) of the last 128 bytes, which
  /// is cut off with everything behind it, or else at the end, after a line
  /// end when the log stops in the middle of a line. A log of another case
  /// (TIDEWELL.LOG) is the log when no "TideWell.Log" exists; its name is
  /// looked for in `directory`, the run's reading of its directory for the
  /// listing, read here when the name has to be looked for. The log is held
  /// for this run alone from here to its close.
  void Open(Platform& platform, NameReading& directory);

  /// Adds the items to the open line and, with LineEnd::kEnd, puts the
  /// line in the file whole, in one write, or keeps it in a dry run.
  /// Raises the write's failure.
  void Write(std::initializer_list<Item> items, LineEnd end);

  /// Writes out an open line, puts the log on the disk and closes it. Safe
  /// to call when the log is not open; returns what the system said of the
  /// last write, the sync or the close.
  Status Close();

 private:
  bool CutAtEndOfFileMark();
  Status AppendWhole(std::string_view bytes, Status& cut);

  bool collect_ = false;
  std::string collected_;
  std::unique_ptr<LogFile> file_;  // while open
  std::string name_;
  std::string pending_;  // the open line, not yet in the file
};

// The lines of the run, from its record (driver/run_state.h), which holds
// its log.
struct RunState;

/// Opens the run's log (RunLog::Open).
void OpenRunLog(Platform& platform, RunState& state, NameReading& directory);
/// The same with a reading of its own, for a caller that lists nothing.
inline void OpenRunLog(Platform& platform, RunState& state) {
  NameReading directory;
  OpenRunLog(platform, state, directory);
}

void WriteHeaderLine(Platform& platform, RunState& state);
void WriteRetentionLine(RunState& state);
/// With `screen`, the line is also shown on its console once the log has
/// taken it (-v).
void WriteDeletionLine(RunState& state, std::string_view deletion_name,
                       std::string_view date_text, int32_t FileAge,
                       Platform* screen = nullptr);
void WriteSummaryLine(RunState& state);
void WriteEndLine(Platform& platform, RunState& state);
void WriteSeparatorLine(RunState& state);

/// Closes the log at the normal end of the run.
void CloseRunLog(RunState& state);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_RUN_LOG_H_
