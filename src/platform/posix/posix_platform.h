// The DOS services over POSIX. The platform itself is made by
// MakeSystemPlatform (system_platform.h) and seen only through the Platform
// interface; this header and the other posix_*.h show the pieces of it that
// tests check apart.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_PLATFORM_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_PLATFORM_H_

#include "platform/platform.h"

namespace tidewell {

/// The one place where errno becomes a DOS error.
DosError DosErrorFromErrno(int error, FileOperation operation);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_PLATFORM_H_
