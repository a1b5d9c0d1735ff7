// What every POSIX part of the platform makes its system calls with.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_CALLS_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_CALLS_H_

#include <cerrno>
#include <string_view>

#include "dos/dos_error.h"
#include "platform/file_checks.h"
#include "platform/status.h"

namespace tidewell {

/// Makes a call again while a signal interrupts it before it did anything:
/// on NFS and FUSE a look-up, an open or a directory read can be.
template <typename Call>
auto Retried(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

/// A failure of a call: errno as a DOS error (DosErrorFromErrno), with the
/// system's words for it.
Status Failed(int error, FileOperation operation);

/// A refusal by a check of the platform's own, not by a call: no words.
inline Status Refused(DosError error) { return Status::Error(error); }

/// One write(2) to `fd`, made again when a signal interrupts it.
WriteStep WriteOnce(int fd, std::string_view bytes);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_CALLS_H_
