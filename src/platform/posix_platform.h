// The DOS services over POSIX. The platform itself is made by
// MakeSystemPlatform (system_platform.h) and seen only through the Platform
// interface; this header shows the pieces of it that tests check apart.
#ifndef TIDEWELL_PLATFORM_POSIX_PLATFORM_H_
#define TIDEWELL_PLATFORM_POSIX_PLATFORM_H_

#include <cstdint>

#include "platform/platform.h"

namespace tidewell {

/// The one place where errno becomes a DOS error.
DosError DosErrorFromErrno(int error, FileOperation operation);

/// The local time of a count of seconds since 1970. A time whose year the
/// C library cannot express, or past 9999, reads as the last second of 9999
/// (before year 0: the first second of year 0), so that it still sorts on
/// its own side of every real date.
LocalDateTime LocalTimeOf(int64_t seconds);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_PLATFORM_H_
