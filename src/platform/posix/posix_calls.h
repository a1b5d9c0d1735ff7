// What every POSIX part of the platform makes its system calls with.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_CALLS_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_CALLS_H_

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "dos/dos_error.h"
#include "platform/file_checks.h"
#include "platform/platform.h"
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

/// A descriptor that is owned: closed when its owner goes, unless released
/// first. A close here has nothing left to tell (a log's close, which does,
/// is made by hand and its failure kept).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  /// Hands the descriptor on, no longer owned here.
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

/// One write(2) to `fd`, made again when a signal interrupts it.
WriteStep WriteOnce(int fd, std::string_view bytes);

/// Platform::ReadDirectory of the directory open as `directory`: every
/// name, "." and ".." included, once, from its start.
Status ReadDirectoryAt(int directory, const NameVisitor& visit);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_CALLS_H_
