// Opening the log: finding it by its name in any case of letters, the
// checks of what stands under that name, and the words of a refusal. The
// run opens the log to append to it (RunLog::Open), --history to read it,
// and --check looks at it: all three find the same file, and refuse it in
// the same words.
#ifndef TIDEWELL_DRIVER_LOG_OPENING_H_
#define TIDEWELL_DRIVER_LOG_OPENING_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/log_format.h"
#include "driver/rotated_logs.h"
#include "platform/platform.h"
#include "search/dos_search.h"
#include "text/fatal_stop.h"

namespace tidewell {

/// The log's name as it stands in a reading of the directory, each entry
/// handed to Take in directory order.
class LogNameSearch {
 public:
  void Take(std::string_view entry);
  /// The first name in directory order that is the log's in any case
  /// (TIDEWELL.LOG): the one that a Samba client and the Windows build open
  /// under the log's name, so that every run appends to the same record.
  /// The log's own name when none is.
  std::string FirstInAnyCase() const;
  /// The file that is the log: "TideWell.Log" when it stands there, else
  /// FirstInAnyCase.
  std::string LogName() const;

 private:
  bool exact_ = false;  // "TideWell.Log" itself stands there
  std::string first_;
};

/// Why what stands under a log's name is no file to read, in the words of
/// the refusal ("a symbolic link, not followed", "has other names (hard
/// links)"); empty for a regular file with one name.
std::string_view ReadRefusal(const DirectoryEntry& entry);

/// Why a run refuses what stands under the log's name, to append to it:
/// ReadRefusal's words after "is " ("is a symbolic link, not followed"),
/// or "read-only, cannot append"; empty for a regular file with one name
/// its owner may write.
std::string LogEntryRefusal(const DirectoryEntry& entry);

/// Opens the log to append to it, creating it when missing, into `file`
/// and `name`, the name as it stands in the directory. A log of another
/// case is the log when no "TideWell.Log" exists; its name is looked for in
/// `directory`, the run's one reading of its directory, for the listing
/// too. The stop when it cannot be opened, with the reason that stands in
/// the directory when access was denied.
[[nodiscard]] Stop OpenLogForAppending(Platform& platform, NameReading& directory,
                                       std::string& name, std::unique_ptr<LogFile>& file);

/// Opens the log read-only into `file`: "TideWell.Log", or the first name
/// of another case in directory order, as a run appends to; and finds the
/// rotated logs beside it, newest first, from the same reading of the
/// directory. A log refused under its own name is refused before the
/// reading. `name`: the file opened, or the one that failed ("." for the
/// directory); a not-there status when there is no log.
Status OpenLogForReading(Files& files, DirectoryReader& directory, std::string& name,
                         std::unique_ptr<ReadOnlyFile>& file, std::vector<RotatedLog>& rotated);

/// Why the log or a rotated log that is there could not be opened to read,
/// from what stands under its name: ReadRefusal's words, or "access
/// denied".
std::string ReadRefusalWords(DirectoryReader& directory, const std::string& name);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_LOG_OPENING_H_
