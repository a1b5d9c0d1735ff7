// Everything one run knows, in one record that the routines of the run take
// by reference: the listing, the counters, the retention, the two outputs
// that every day-number conversion shares, the console and the log.
#ifndef TIDEWELL_DRIVER_RUN_STATE_H_
#define TIDEWELL_DRIVER_RUN_STATE_H_

#include <cstdint>
#include <optional>

#include "calendar/day_numbers.h"
#include "driver/options.h"
#include "driver/run_log.h"
#include "listing/mail_listing.h"
#include "text/output.h"

namespace tidewell {

/// The retention when the command line gives none.
inline constexpr int32_t kDefaultRetentionDays = 30;

struct RunState {
  // Every mail file of the directory, however many: FoundCount is their
  // true number (a 16-bit count would wrap past 32767).
  ListingTable MailListing;
  int32_t FoundCount = 0;
  int32_t RetentionDays = kDefaultRetentionDays;
  bool RetentionFromCommandTail = false;
  int32_t DeletedCount = 0;
  // The one pair of outputs of every DateTextToDayNumber call in the run.
  DayNumber DayNumberOutput = 0;
  int16_t StatusOutput = 0;
  ConsoleState console;
  RunLog log;
  // Shows what the run would delete and log, and changes nothing.
  bool DryRun = false;
  // A mail file that cannot be deleted is told and left, and the pass goes
  // on; LeftCount says how many were.
  bool KeepGoing = false;
  int32_t LeftCount = 0;
  // With a cap on the files one run may delete, the pass looks at every old
  // file before it deletes any, and deletes none when more would go than the
  // cap allows; OverDeleteCap then says so.
  std::optional<DeleteCap> MaxDelete;
  bool OverDeleteCap = false;
  // Each deleted file is shown on the screen too, as its log line reads.
  bool Verbose = false;
  // Files removed without the in-use check, which the run may not make,
  // and files that another program opened as they were removed: both told
  // on standard error, and the run ends with exit status 1.
  int32_t UncheckedCount = 0;
  int32_t OpenedWhileRemovedCount = 0;
};

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_RUN_STATE_H_
