// The log's file on POSIX: opened relative to the run's directory by its
// descriptor, locked against a second run, and owned by a LogFile.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_LOG_FILE_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_LOG_FILE_H_

#include <sys/stat.h>

#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace tidewell {

/// Platform::OpenFile in the directory open as `directory`. The name is
/// opened never following a link, never waiting on a FIFO and never taking
/// a terminal as the controlling one; what it opened must be a regular file
/// of one name that its owner may write (the owner write bit is the
/// read-only attribute here), owned by the run's account or the
/// directory's owner (StandingOf), and it is locked with flock, so a second
/// run meets a lock violation. A file missing from a directory that was
/// removed is a path not found. The file looks at its name again before a
/// cut and after every append (LogFile).
Status OpenLogFile(int directory, std::string_view name, bool create,
                   std::unique_ptr<LogFile>& file);

/// How the account `owner` stands to the run: the run's own (its effective
/// uid), the owner of the directory open as `directory`, or another.
OwnerStanding StandingOf(uid_t owner, int directory);

/// What both opens of the log check of the file they opened, by its
/// descriptor, into `st`: a regular file of one name, and when
/// `for_writing` one its owner may write, else kAccessDenied without words
/// (CheckOpenedLog); then its blocking mode back, as it was opened so as
/// not to wait on a FIFO.
Status CheckOpenedFile(int fd, bool for_writing, struct stat& st);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_LOG_FILE_H_
