#include "platform/posix/posix_errno.h"

#include <cerrno>
#include <cstring>

#include "platform/posix/posix_calls.h"

namespace tidewell {

Status Failed(int error, FileOperation operation) {
  return Status::Error(DosErrorFromErrno(error, operation), std::strerror(error));
}

DosError DosErrorFromErrno(int error, FileOperation operation) {
  switch (error) {
    case 0:
      return DosError::kNone;
    case ENOENT:
      // Creating a file fails this way only when its directory is gone.
      return operation == FileOperation::kCreate ? DosError::kPathNotFound
                                                 : DosError::kFileNotFound;
    case ENOTDIR:
      return DosError::kPathNotFound;
    case ELOOP:
      // Every name the program opens is one of its own directory's, opened
      // without following a link: a link stands there and is refused.
      return operation == FileOperation::kOpen || operation == FileOperation::kCreate
                 ? DosError::kAccessDenied
                 : DosError::kGeneralFailure;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return DosError::kAccessDenied;
    case ETXTBSY:
    case EBUSY:
      return DosError::kSharingViolation;
    case EAGAIN:
    case ENOLCK:
    case EDEADLK:
      return DosError::kLockViolation;
    case ENOSPC:
    case EDQUOT:
      // No room for a new entry, or no room for the bytes.
      return operation == FileOperation::kCreate ? DosError::kDirectoryFull : DosError::kDiskFull;
    case EFBIG:
      return DosError::kDiskFull;
    case EBADF:
      return DosError::kInvalidHandle;
    default:
      return DosError::kGeneralFailure;
  }
}

}  // namespace tidewell
