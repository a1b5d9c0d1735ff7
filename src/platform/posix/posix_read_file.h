// A file of the run's directory opened on POSIX for reading alone: the log
// as --history reads it, beside a run that may be appending to it.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_READ_FILE_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_READ_FILE_H_

#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace tidewell {

/// Platform::OpenForReading in the directory open as `directory`: opened
/// read-only, never following a link, never waiting on a FIFO (opened
/// without blocking, which is cleared once the descriptor is seen to be a
/// regular file) and never taking a terminal as the controlling one, and
/// never locked.
Status OpenReadOnlyFile(int directory, std::string_view name, std::unique_ptr<ReadOnlyFile>& file);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_READ_FILE_H_
