#include "driver/service_failure.h"

namespace tidewell {
namespace {

// kAny stands for every error that no row of its service names.
constexpr DosError kAny = DosError::kNone;

struct Row {
  Service service;
  DosError error;
  int failure;
  FailureSite where;
  std::string_view cause;
};

// The first row of the service that names the error decides, else its kAny
// row. A refused access is "Path/File access error" throughout; "File not
// found" is kept for what DOS could not find.
constexpr Row kRows[] = {
    {Service::kListing, kAny, kPathFileAccessError, site::kListingRead, "cannot be read"},
    {Service::kListingLook, kAny, kPathFileAccessError, site::kListingLook,
     "cannot be looked at"},

    {Service::kLogOpen, DosError::kPathNotFound, kPathNotFound, site::kLogOpen,
     "the run's directory is gone"},
    {Service::kLogOpen, DosError::kSharingViolation, kPermissionDenied, site::kLogOpen,
     "in use by another run, which holds its lock"},
    {Service::kLogOpen, DosError::kLockViolation, kPermissionDenied, site::kLogOpen,
     "in use by another run, which holds its lock"},
    {Service::kLogOpen, kAny, kPathFileAccessError, site::kLogOpen, "cannot be opened"},

    // A create that finds the log made meanwhile opens it, so it can meet
    // what an open meets: another run's lock.
    {Service::kLogCreate, DosError::kSharingViolation, kPermissionDenied, site::kLogOpen,
     "in use by another run, which holds its lock"},
    {Service::kLogCreate, DosError::kLockViolation, kPermissionDenied, site::kLogOpen,
     "in use by another run, which holds its lock"},
    {Service::kLogCreate, DosError::kDirectoryFull, kTooManyFiles, site::kLogCreate,
     "cannot be created, no room in the directory"},
    {Service::kLogCreate, DosError::kFileNotFound, kFileNotFound, site::kLogCreate,
     "cannot be created"},
    {Service::kLogCreate, DosError::kAccessDenied, kPathFileAccessError, site::kLogCreate,
     "cannot be created, access denied"},
    {Service::kLogCreate, kAny, kPathFileAccessError, site::kLogCreate, "cannot be created"},

    {Service::kLogPosition, kAny, kPathFileAccessError, site::kLogPosition,
     "cannot be read or cut at its end-of-file mark"},

    {Service::kLogWrite, DosError::kDiskFull, kDiskFull, site::kLogWrite,
     "disk full, line not written"},
    {Service::kLogWrite, DosError::kSharingViolation, kPermissionDenied, site::kLogWrite,
     "locked, line not written"},
    {Service::kLogWrite, DosError::kLockViolation, kPermissionDenied, site::kLogWrite,
     "locked, line not written"},
    {Service::kLogWrite, kAny, kPathFileAccessError, site::kLogWrite,
     "cannot be written, line not written"},

    {Service::kLogClose, DosError::kDiskFull, kDiskFull, site::kLogClose,
     "disk full, the last lines may not be on the disk"},
    {Service::kLogClose, kAny, kPathFileAccessError, site::kLogClose,
     "cannot be written out and closed"},

    {Service::kDeleteFind, DosError::kFileNotFound, kFileNotFound, site::kDeleteFind,
     "no longer there, not removed"},
    {Service::kDeleteFind, DosError::kPathNotFound, kFileNotFound, site::kDeleteFind,
     "no longer there, not removed"},
    {Service::kDeleteFind, DosError::kAccessDenied, kPathFileAccessError, site::kDeleteFind,
     "cannot be looked at, not removed"},
    {Service::kDeleteFind, kAny, kFileNotFound, site::kDeleteFind,
     "cannot be looked at, not removed"},

    {Service::kDeleteRemove, DosError::kAccessDenied, kPathFileAccessError,
     site::kDeleteRemove, "cannot be removed, access denied"},
    // Another program holds the file open: the sharing violation of DOS
    // with SHARE, which the run reports as the log's lock.
    {Service::kDeleteRemove, DosError::kSharingViolation, kPermissionDenied,
     site::kDeleteRemove, "in use by another program, not removed"},
    {Service::kDeleteRemove, DosError::kFileNotFound, kFileNotFound, site::kDeleteRemove,
     "no longer there, not removed"},
    {Service::kDeleteRemove, kAny, kFileNotFound, site::kDeleteRemove, "cannot be removed"},

    {Service::kEnterDirectory, DosError::kAccessDenied, kPathFileAccessError,
     site::kEnterDirectory, "cannot enter"},
    {Service::kEnterDirectory, kAny, kPathNotFound, site::kEnterDirectory, "cannot enter"},
};

}  // namespace

ServiceFailure ServiceFailureOf(Service service, DosError error) {
  const Row* fallback = nullptr;
  for (const Row& row : kRows) {
    if (row.service != service) continue;
    if (row.error == error && error != kAny) return {row.failure, row.where, row.cause};
    if (row.error == kAny && fallback == nullptr) fallback = &row;
  }
  // Every service has its kAny row.
  return {fallback->failure, fallback->where, fallback->cause};
}

void RaiseServiceFailure(Service service, DosError error, std::string subject,
                         std::string_view cause, std::string detail) {
  const ServiceFailure stop = ServiceFailureOf(service, error);
  throw FatalStop{stop.failure, stop.where, std::move(subject),
                  std::string(cause.empty() ? stop.cause : cause), std::move(detail)};
}

}  // namespace tidewell
