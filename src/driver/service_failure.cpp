#include "driver/service_failure.h"

namespace tidewell {
namespace {

// The places of the run's file services in the report.
namespace site {
constexpr FailureSite kListingRead{0x2A08, 0x0046};
constexpr FailureSite kListingLook{0x2A08, 0x0092};
constexpr FailureSite kLogOpen{0x2B10, 0x0030};
constexpr FailureSite kLogCreate{0x2B10, 0x0074};
constexpr FailureSite kLogPosition{0x2B10, 0x00C2};
constexpr FailureSite kLogWrite{0x2B10, 0x0150};
constexpr FailureSite kLogClose{0x2B10, 0x01A6};
constexpr FailureSite kDeleteFind{0x2C20, 0x0058};
constexpr FailureSite kDeleteRemove{0x2C20, 0x009E};
constexpr FailureSite kEnterDirectory{0x2D08, 0x0016};
constexpr FailureSite kDirectoryHold{0x2C20, 0x0030};
constexpr FailureSite kHoldingPlace{0x2C20, 0x0010};
}  // namespace site

// The bit of `service` in a row's set of services.
constexpr unsigned ServiceBit(Service service) { return 1u << static_cast<unsigned>(service); }

// What a row answers: one DOS error or two, or what the delete found. A row
// that names neither is its services' answer to every error no other row
// names.
struct Match {
  DosError error = DosError::kNone;
  DosError also = DosError::kNone;
  DeleteRefusal found = DeleteRefusal::kNone;
};

struct FailureRow {
  unsigned services;
  Match match;
  int failure;
  FailureSite where;
  std::string_view cause;
};

// Another run holds the log's lock (POSIX); another program has it open,
// which on Windows may be another run, whose sharing binds every program.
constexpr Match kRunLock{.error = DosError::kLockViolation};
constexpr Match kShared{.error = DosError::kSharingViolation};

// The first row of the service that answers decides, else its row for every
// error. A refused access is "Path/File access error" throughout; "File not
// found" is kept for what DOS could not find.
constexpr FailureRow kRows[] = {
    {ServiceBit(Service::kListing), {}, kPathFileAccessError, site::kListingRead, "cannot be read"},
    {ServiceBit(Service::kListingLook),
     {},
     kPathFileAccessError,
     site::kListingLook,
     "cannot be looked at"},

    // A create that finds the log made meanwhile opens it, so it can meet
    // what an open meets: another run's lock.
    {ServiceBit(Service::kLogOpen) | ServiceBit(Service::kLogCreate), kRunLock, kPermissionDenied,
     site::kLogOpen, "in use by another run, which holds its lock"},
    {ServiceBit(Service::kLogOpen) | ServiceBit(Service::kLogCreate), kShared, kPermissionDenied,
     site::kLogOpen, "in use by another program"},
    {ServiceBit(Service::kLogOpen),
     {.error = DosError::kPathNotFound},
     kPathNotFound,
     site::kLogOpen,
     "the run's directory is gone"},
    {ServiceBit(Service::kLogOpen), {}, kPathFileAccessError, site::kLogOpen, "cannot be opened"},

    {ServiceBit(Service::kLogCreate),
     {.error = DosError::kDirectoryFull},
     kTooManyFiles,
     site::kLogCreate,
     "cannot be created, no room in the directory"},
    {ServiceBit(Service::kLogCreate),
     {.error = DosError::kFileNotFound},
     kFileNotFound,
     site::kLogCreate,
     "cannot be created"},
    {ServiceBit(Service::kLogCreate),
     {.error = DosError::kAccessDenied},
     kPathFileAccessError,
     site::kLogCreate,
     "cannot be created, access denied"},
    {ServiceBit(Service::kLogCreate),
     {},
     kPathFileAccessError,
     site::kLogCreate,
     "cannot be created"},

    {ServiceBit(Service::kLogPosition),
     {},
     kPathFileAccessError,
     site::kLogPosition,
     "cannot be read or cut at its end-of-file mark"},

    {ServiceBit(Service::kLogWrite),
     {.error = DosError::kDiskFull},
     kDiskFull,
     site::kLogWrite,
     "disk full, line not written"},
    {ServiceBit(Service::kLogWrite), kRunLock, kPermissionDenied, site::kLogWrite,
     "locked, line not written"},
    {ServiceBit(Service::kLogWrite), kShared, kPermissionDenied, site::kLogWrite,
     "locked, line not written"},
    {ServiceBit(Service::kLogWrite),
     {},
     kPathFileAccessError,
     site::kLogWrite,
     "cannot be written, line not written"},

    {ServiceBit(Service::kLogClose),
     {.error = DosError::kDiskFull},
     kDiskFull,
     site::kLogClose,
     "disk full, the last lines may not be on the disk"},
    {ServiceBit(Service::kLogClose),
     {},
     kPathFileAccessError,
     site::kLogClose,
     "cannot be written out and closed"},

    {ServiceBit(Service::kDeleteFind),
     {.error = DosError::kFileNotFound, .also = DosError::kPathNotFound},
     kFileNotFound,
     site::kDeleteFind,
     "no longer there, not removed"},
    {ServiceBit(Service::kDeleteFind),
     {.error = DosError::kAccessDenied},
     kPathFileAccessError,
     site::kDeleteFind,
     "cannot be looked at, not removed"},
    // What the search of DOS, with attribute mask 0, would not have found.
    {ServiceBit(Service::kDeleteFind),
     {.found = DeleteRefusal::kDirectory},
     kFileNotFound,
     site::kDeleteFind,
     "is a directory, not removed"},
    {ServiceBit(Service::kDeleteFind),
     {.found = DeleteRefusal::kHiddenOrSystem},
     kFileNotFound,
     site::kDeleteFind,
     "is a hidden or system file, not removed"},
    {ServiceBit(Service::kDeleteFind),
     {.found = DeleteRefusal::kNotRegular},
     kFileNotFound,
     site::kDeleteFind,
     "is not a regular file (a FIFO, device or socket), not removed"},
    {ServiceBit(Service::kDeleteFind),
     {},
     kFileNotFound,
     site::kDeleteFind,
     "cannot be looked at, not removed"},

    // What the delete of DOS would have refused.
    {ServiceBit(Service::kDeleteRemove),
     {.found = DeleteRefusal::kReadOnly},
     kPathFileAccessError,
     site::kDeleteRemove,
     "read-only, not removed"},
    {ServiceBit(Service::kDeleteRemove),
     {.error = DosError::kAccessDenied},
     kPathFileAccessError,
     site::kDeleteRemove,
     "cannot be removed, access denied"},
    // Another program holds the file open: the sharing violation of DOS
    // with SHARE, which the run reports as the log's lock.
    {ServiceBit(Service::kDeleteRemove),
     {.error = DosError::kSharingViolation, .found = DeleteRefusal::kInUse},
     kPermissionDenied,
     site::kDeleteRemove,
     "in use by another program, not removed"},
    {ServiceBit(Service::kDeleteRemove),
     {.error = DosError::kFileNotFound},
     kFileNotFound,
     site::kDeleteRemove,
     "no longer there, not removed"},
    {ServiceBit(Service::kDeleteRemove),
     {},
     kFileNotFound,
     site::kDeleteRemove,
     "cannot be removed"},

    // Whoever can read the directory can lock it; the run waits a few
    // seconds, never longer.
    {ServiceBit(Service::kDirectoryHold),
     {.error = DosError::kLockViolation},
     kPermissionDenied,
     site::kDirectoryHold,
     "not removed, another run holds the directory locked"},
    {ServiceBit(Service::kDirectoryHold),
     {},
     kPermissionDenied,
     site::kDirectoryHold,
     "not removed, another program holds the directory locked"},

    // What stands under the holding place's name is the run's own
    // directory or nothing; anything else was planted there.
    {ServiceBit(Service::kHoldingPlace),
     {.error = DosError::kAccessDenied},
     kPathFileAccessError,
     site::kHoldingPlace,
     "is not the run's own directory (a link, a file, another account's, or open to other "
     "accounts); nothing removed"},
    {ServiceBit(Service::kHoldingPlace),
     {},
     kPathFileAccessError,
     site::kHoldingPlace,
     "cannot be read; nothing removed"},

    {ServiceBit(Service::kEnterDirectory),
     {.error = DosError::kAccessDenied},
     kPathFileAccessError,
     site::kEnterDirectory,
     "cannot enter"},
    {ServiceBit(Service::kEnterDirectory),
     {},
     kPathNotFound,
     site::kEnterDirectory,
     "cannot enter"},
};

bool AnswersEverything(const Match& match) {
  return match.error == DosError::kNone && match.found == DeleteRefusal::kNone;
}

}  // namespace

// The row of `service` that answers `error`, else the service's row for
// every error.
ServiceFailure ServiceFailureOf(Service service, DosError error) {
  const FailureRow* fallback = nullptr;
  for (const FailureRow& row : kRows) {
    if ((row.services & ServiceBit(service)) == 0) continue;
    const Match& match = row.match;
    if (error != DosError::kNone && (match.error == error || match.also == error)) {
      return {row.failure, row.where, row.cause};
    }
    if (AnswersEverything(match) && fallback == nullptr) fallback = &row;
  }
  // Every service has its row for every error.
  return {fallback->failure, fallback->where, fallback->cause};
}

ServiceFailure DeleteRefusalOf(DeleteRefusal found) {
  for (const FailureRow& row : kRows) {
    if (row.match.found == found) return {row.failure, row.where, row.cause};
  }
  // Every refusal has its row.
  return ServiceFailureOf(Service::kDeleteFind, DosError::kNone);
}

FatalStop ServiceStop(Service service, const Status& status, std::string subject,
                      std::string_view cause) {
  const ServiceFailure failure = ServiceFailureOf(service, status.code());
  return FatalStop{failure.failure, failure.where, std::move(subject),
                   std::string(cause.empty() ? failure.cause : cause), status.words()};
}

FatalStop RunStop(Service service, const Status& status, std::string subject,
                  std::string_view cause) {
  FatalStop stop = ServiceStop(service, status, std::move(subject), cause);
  stop.ends_run = true;
  return stop;
}

FatalStop ListingStop(const Status& status, const std::string& entry) {
  if (entry.empty()) return ServiceStop(Service::kListing, status, ".");
  return ServiceStop(Service::kListingLook, status, entry);
}

FatalStop DeleteRefusalStop(DeleteRefusal found, std::string subject, std::string detail) {
  const ServiceFailure stop = DeleteRefusalOf(found);
  // What a DOS or Windows user marks a file with keeps it on purpose. DOS
  // reports a hidden or system file as one it did not find; the words say
  // what it is, as it is there.
  std::string kept;
  if (found == DeleteRefusal::kReadOnly) kept = "read-only";
  if (found == DeleteRefusal::kHiddenOrSystem) {
    kept = "hidden or system";
    if (detail.empty()) detail = "kept: " + kept;
  }
  return FatalStop{stop.failure,      stop.where, std::move(subject), std::string(stop.cause),
                   std::move(detail), false,      std::move(kept)};
}

}  // namespace tidewell
