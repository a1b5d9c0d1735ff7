// The DOS error codes that the platform's services report. Each platform
// turns its system's errors into one of these in one place (errno on POSIX,
// Win32 errors on Windows); the program then turns them into its failures
// as each service's table says.
#ifndef TIDEWELL_DOS_DOS_ERROR_H_
#define TIDEWELL_DOS_DOS_ERROR_H_

#include <cstdint>

namespace tidewell {

enum class DosError : uint8_t {
  kNone = 0,
  kFileNotFound = 0x02,
  kPathNotFound = 0x03,
  kTooManyOpenFiles = 0x04,
  kAccessDenied = 0x05,
  kInvalidHandle = 0x06,
  kNoMoreFiles = 0x12,
  kSharingViolation = 0x20,
  kLockViolation = 0x21,
  kDiskFull = 0x27,
  kDirectoryFull = 0x52,
  kGeneralFailure = 0x1F,
};

/// True for the errors that mean the entry is not there: every other error
/// of a look-up is a failure to report, never "gone".
constexpr bool IsNotThere(DosError error) {
  return error == DosError::kFileNotFound || error == DosError::kPathNotFound;
}

/// The file service that failed: a system error can mean one DOS error for
/// one service and another for the next.
enum class FileOperation { kLookUp, kOpen, kCreate, kRead, kWrite, kClose, kRemove };

}  // namespace tidewell

#endif  // TIDEWELL_DOS_DOS_ERROR_H_
