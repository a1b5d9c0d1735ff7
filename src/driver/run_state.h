// Everything one run knows, in one record that the routines of the run take
// by reference: the listing, the counters, the retention and the log. What
// the command line asked for stays in the Options, which the run hands on;
// the screen and standard error are the run's Console.
#ifndef TIDEWELL_DRIVER_RUN_STATE_H_
#define TIDEWELL_DRIVER_RUN_STATE_H_

#include <cstdint>

#include "driver/run_log.h"
#include "listing/mail_listing.h"
#include "text/fatal_stop.h"

namespace tidewell {

/// The retention when the command line gives none.
inline constexpr int32_t kDefaultRetentionDays = 30;

// The variables of the program's own account of the run keep its names
// (MailListing, FoundCount, RetentionDays, DeletedCount), and the rest of
// the record is named in their style.
struct RunState {
  // Every mail file of the directory, however many.
  ListingTable MailListing;
  int32_t RetentionDays = kDefaultRetentionDays;
  bool RetentionFromCommandTail = false;
  int32_t DeletedCount = 0;
  RunLog Log;
  // With -k, how many mail files that could not be deleted were told and
  // left.
  int32_t LeftCount = 0;
  // With a cap on the files one run may delete, more would have gone than
  // it allows, and none did.
  bool OverDeleteCap = false;
  // Files removed without the in-use check, which the run may not make,
  // and files that another program opened as they were removed: both told
  // on standard error, and the run ends with exit status 1.
  int32_t UncheckedCount = 0;
  int32_t OpenedWhileRemovedCount = 0;

  /// How many mail files the listing found: their true number, however
  /// many (a 16-bit count would wrap past 32767).
  int32_t FoundCount() const { return static_cast<int32_t>(MailListing.size()); }
};

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_RUN_STATE_H_
