// The run log "TideWell.Log": opened for appending once per run, one block
// of lines per run, each line in the file as soon as it is complete, each
// line form written by a method of its own from what that line prints.
#ifndef TIDEWELL_DRIVER_RUN_LOG_H_
#define TIDEWELL_DRIVER_RUN_LOG_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/log_format.h"
#include "platform/platform.h"
#include "search/dos_search.h"
#include "text/console.h"
#include "text/fatal_stop.h"
#include "text/output.h"

namespace tidewell {

/// The log as one object: the open file, the place of the run's block in it,
/// its lines, each appended whole, a dry run's collection, the sync and the
/// close. The file is the platform's LogFile, owned here from the open to
/// the close. A step that the log cannot take returns its stop, which the
/// caller hands up to the run.
class RunLog {
 public:
  /// A dry run's log keeps its lines, to show them, and opens no file.
  void CollectLines() { collect_ = true; }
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
  [[nodiscard]] Stop Open(Platform& platform, NameReading& directory);

  // Each line in its form of log_format.h, where the forms are spelt.

  /// The header line, with the date and time of the one reading.
  [[nodiscard]] Stop WriteHeader(const ClockReading& now);
  /// The retention line: the days, and whether the command tail gave them.
  [[nodiscard]] Stop WriteRetention(int32_t days, bool from_command_tail);
  /// The deletion line: the name, the date and the age. With
  /// `screen`, the line is also shown there once the log has taken it (-v),
  /// the name as standard error shows one.
  [[nodiscard]] Stop WriteDeletion(std::string_view name, std::string_view date_text, int32_t age,
                                   Console* screen = nullptr);
  /// The line of a file old enough that the run left: as the deletion
  /// line, and why.
  [[nodiscard]] Stop WriteLeft(std::string_view name, std::string_view date_text, int32_t age,
                               std::string_view why);
  /// The held line and why: the run's cap held it back, and it deleted
  /// nothing.
  [[nodiscard]] Stop WriteHeld(std::string_view why);
  /// The stopped line and why, the last line of a stopped run's block.
  /// Never stops: a log that took the block's first lines and can take
  /// more gets it, and one whose write failed is left as it is.
  void WriteStop(std::string_view why);
  /// The summary line: how many files the run deleted of how many found.
  [[nodiscard]] Stop WriteSummary(int32_t deleted, int32_t found);
  /// The end line, with the date and time of the one reading.
  [[nodiscard]] Stop WriteEnd(const ClockReading& now);
  /// The line that ends a run's block.
  [[nodiscard]] Stop WriteSeparator();

  /// Writes out a line being made, puts the log on the disk and closes it. Safe
  /// to call when the log is not open; returns what the system said of the
  /// last write, the sync or the close.
  Status Close();
  /// Closes the log at the normal end of the run; the stop when the close
  /// fails.
  [[nodiscard]] Stop CloseAtRunEnd();

 private:
  // Ends the line made in pending_ and puts it in the file whole, in one
  // write, or keeps it in a dry run; the stop when the write fails.
  [[nodiscard]] Stop EndLine();
  [[nodiscard]] Stop CutAtEndOfFileMark(bool& torn);
  // `left`: the bytes of a failed append that stayed in the file.
  Status AppendWhole(std::string_view bytes, Status& cut, size_t& left);

  bool collect_ = false;
  bool block_started_ = false;  // the header line is written
  bool write_failed_ = false;   // a line could not be written
  std::string collected_;
  std::unique_ptr<LogFile> file_;  // while open
  std::string name_;
  // The line being made, not yet in the file, after the line end that a
  // torn last line of the log needs.
  std::string pending_;
};

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_RUN_LOG_H_
