// The DOS services over POSIX. The platform itself is made by
// MakeSystemPlatform (system_platform.h) and seen only through the Platform
// interface; this header shows the pieces of it that tests check apart.
#ifndef TIDEWELL_PLATFORM_POSIX_PLATFORM_H_
#define TIDEWELL_PLATFORM_POSIX_PLATFORM_H_

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace tidewell {

/// The one place where errno becomes a DOS error.
DosError DosErrorFromErrno(int error, FileOperation operation);

/// The local time of a count of seconds since 1970. A time whose year the
/// C library cannot express, or past 9999, reads as the last second of 9999
/// (before year 0: the first second of year 0), so that it still sorts on
/// its own side of every real date.
LocalDateTime LocalTimeOf(int64_t seconds);

/// LocalTimeOf for many time stamps: the time zone's offset from UTC is
/// asked once for each hour (of UTC) that they fall in, and kept for the
/// next one in the same hour, unless the offset changes within that hour.
class LocalTimes {
 public:
  LocalDateTime Of(int64_t seconds);

 private:
  struct Hour {
    int64_t hour = INT64_MIN;
    int64_t offset = 0;
    bool steady = false;  // one offset for the whole hour
  };
  std::array<Hour, 64> hours_{};
};

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_PLATFORM_H_
