// The log's file on Windows, owned by a LogFile.
#ifndef TIDEWELL_PLATFORM_WINDOWS_WINDOWS_LOG_FILE_H_
#define TIDEWELL_PLATFORM_WINDOWS_WINDOWS_LOG_FILE_H_

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tidewell {

/// Platform::OpenFile for the file at `path`. Readers may look in while the
/// run writes; a second writer, such as a second run, is refused with a
/// sharing violation. A reparse point is opened as itself, so that it can
/// be seen and refused, never followed.
Status OpenLogFile(const std::wstring& path, bool create, std::unique_ptr<LogFile>& file);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_WINDOWS_WINDOWS_LOG_FILE_H_
