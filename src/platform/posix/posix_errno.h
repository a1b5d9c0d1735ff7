// The one place where errno becomes a DOS error.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_ERRNO_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_ERRNO_H_

#include "dos/dos_error.h"
#include "platform/platform.h"

namespace tidewell {

/// The DOS error that the service `operation` meets where a call fails with
/// `error`.
DosError DosErrorFromErrno(int error, FileOperation operation);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_ERRNO_H_
