// From a service's DOS error, or what the delete found, to the fatal stop
// that ends the run: one table for every file service the run uses, so that
// a new failure path is one row.
#ifndef TIDEWELL_DRIVER_SERVICE_FAILURE_H_
#define TIDEWELL_DRIVER_SERVICE_FAILURE_H_

#include <string>
#include <string_view>

#include "dos/dos_error.h"
#include "platform/status.h"
#include "text/fatal_stop.h"

namespace tidewell {

/// The services of the run whose failure is a fatal stop, each at its own
/// place of the report.
enum class Service {
  kListing,         // reading the run's directory
  kListingLook,     // looking at one listed entry
  kLogOpen,         // opening the run log
  kLogCreate,       // creating a missing run log
  kLogPosition,     // finding where the block goes
  kLogWrite,        // appending a line
  kLogClose,        // putting the log on the disk and closing it
  kDeleteFind,      // the delete's search for its file
  kDeleteRemove,    // the delete itself
  kDirectoryHold,   // holding the directory against previews for the removals
  kHoldingPlace,    // finishing what an earlier run moved aside
  kEnterDirectory,  // making the directory of -C the run's
};

/// What the delete finds on looking at its file that makes it leave the
/// file, before any service refused it: what DOS would not have found with
/// its search (mask 0) or would have refused to delete.
enum class DeleteRefusal {
  kNone,
  kDirectory,
  kHiddenOrSystem,
  kNotRegular,  // a FIFO, device or socket
  kReadOnly,
  kInUse,  // another program holds it open
};

/// The stop for `error` of `service`: failure number, place and the plain
/// words for standard error.
struct ServiceFailure {
  int failure;
  FailureSite where;
  std::string_view cause;
};
ServiceFailure ServiceFailureOf(Service service, DosError error);
/// The stop for the delete's own refusal `found`.
ServiceFailure DeleteRefusalOf(DeleteRefusal found);

/// The stop for the failure `status` of `service` on `subject` (a file's
/// name). `cause` replaces the table's words when the caller knows better;
/// the status's words, the system's own for the error, are shown on
/// standard error in place of the failure's message.
FatalStop ServiceStop(Service service, const Status& status, std::string subject,
                      std::string_view cause = {});
/// ServiceStop for a stop that ends the run whatever -k says
/// (FatalStop::ends_run).
FatalStop RunStop(Service service, const Status& status, std::string subject,
                  std::string_view cause = {});
/// The stop for a reading of the run's directory that failed: of the
/// directory itself (`entry` empty), or of the look at one entry.
FatalStop ListingStop(const Status& status, const std::string& entry);
/// The stop for the delete's own refusal `found` of `subject`; `detail` as
/// for ServiceStop.
FatalStop DeleteRefusalStop(DeleteRefusal found, std::string subject, std::string detail = {});

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_SERVICE_FAILURE_H_
