// The run's confinement by the kernel itself: on Linux, Landlock holds the
// process for the rest of its life to what one run does beneath its own
// directory, so that a fault that no check of the program's caught still
// cannot reach outside it.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_CONFINE_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_CONFINE_H_

#include "platform/platform.h"

namespace tidewell {

/// Restricts the calling process, for good, to the directory of the handle
/// `directory`: reading it and its files, and with `may_change` also
/// removing files, writing them, making a regular file and cutting one
/// back. Outside it only the time zone's file may still be read; no TCP
/// or UDP port may be bound or connected to, no unix socket reached, by
/// name or abstract, and no signal sent to another process. Takes the
/// highest Landlock ABI the kernel offers and every right that ABI knows.
/// True when the kernel holds the process; false where it cannot (no
/// Landlock, Landlock off, the calls filtered, or any of them failing),
/// and the process keeps every right it had.
bool ConfineBeneath(int directory, bool may_change);

/// Whether ConfineBeneath would hold the process here, found without
/// holding it (Platform::ConfinementHere); sets no_new_privs.
ConfinementSupport ProbeConfinement();

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_CONFINE_H_
