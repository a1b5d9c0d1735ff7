// The DOS services on Windows, where most of them are native. The platform
// itself is made by MakeSystemPlatform (system_platform.h) and seen only
// through the Platform interface; this header shows the pieces of it that
// tests check apart.
#ifndef TIDEWELL_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H_
#define TIDEWELL_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tidewell {

/// The one place where a Win32 error becomes a DOS error. Most Win32 errors
/// are the DOS ones under their old numbers.
DosError DosErrorFromWin32(uint32_t error, FileOperation operation);

/// The local date and time of a FILETIME (100-nanosecond ticks since 1601,
/// UTC), by the time-zone rules of that date. A time that Windows cannot
/// express reads as the last second of year 30827.
LocalDateTime LocalTimeOfFileTime(uint64_t ticks);

/// The words of a Windows command line after the program's name, in code
/// page 437 ("?" for a character it has not), as typed: the options read
/// "/?" as the help, as they read every other switch.
std::vector<std::string> ArgumentsOfCommandLine(const wchar_t* command_line);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H_
