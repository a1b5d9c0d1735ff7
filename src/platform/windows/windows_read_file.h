// A file of the run's directory opened on Windows for reading alone: the
// log as --history reads it, beside a run that may be appending to it.
#ifndef TIDEWELL_PLATFORM_WINDOWS_WINDOWS_READ_FILE_H_
#define TIDEWELL_PLATFORM_WINDOWS_WINDOWS_READ_FILE_H_

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tidewell {

/// Platform::OpenForReading for the file at `path`: opened for reading with
/// every sharing granted, so that a run holding the log goes on writing,
/// and as itself when it is a reparse point, which is then refused.
Status OpenReadOnlyFile(const std::wstring& path, std::unique_ptr<ReadOnlyFile>& file);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_WINDOWS_WINDOWS_READ_FILE_H_
