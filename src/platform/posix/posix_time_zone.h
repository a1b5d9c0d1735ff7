// Whether the local time of a POSIX system is the one it was told to keep.
// The C library (glibc) takes the time zone from TZ, or from /etc/localtime
// when TZ is unset, and where it cannot read what TZ names it ages every
// date in UTC without a word: a file a day short of its retention may go.
// This looks at TZ by glibc's own rules, before anything is aged.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_TIME_ZONE_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_TIME_ZONE_H_

#include <optional>

#include "platform/platform.h"

namespace tidewell {

/// The fault of the time zone that `tz` (TZ's value; nullptr when unset)
/// names, by glibc's rules: a leading ":" is dropped; an empty value is UTC;
/// a name is a file, relative to `tzdir` (TZDIR's value; nullptr or empty for
/// /usr/share/zoneinfo) unless it starts with "/"; a file that cannot be
/// read, or that is no time zone file, leaves the value as a POSIX rule
/// ("AEST-10", "<+10>-10", "EST5EDT,M3.2.0,M11.1.0"), which needs a name
/// and an offset. No TZ, or TZ=":", is `default_file`, and none there is UTC
/// as the system means it. nullopt when the zone is what was meant.
std::optional<TimeZoneFault> CheckTimeZone(const char* tz, const char* tzdir,
                                           const char* default_file = "/etc/localtime");

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_TIME_ZONE_H_
