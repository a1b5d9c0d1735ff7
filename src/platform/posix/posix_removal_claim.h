// The hold of a mail file from its look to its removal, on POSIX: the
// write lease that tells whether another program has it open, and the
// lease's signal.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_REMOVAL_CLAIM_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_REMOVAL_CLAIM_H_

namespace tidewell {

/// Sets SIGIO, the lease's signal when another program breaks it, to be
/// ignored for the whole run: made first of all, before any call.
void IgnoreLeaseBreaks();

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_REMOVAL_CLAIM_H_
