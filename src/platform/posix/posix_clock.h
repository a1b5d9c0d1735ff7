// Local times on POSIX, by the C library's time zone (TZ, or the system's
// /etc/localtime): of the clock, and of the entries' time stamps.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_CLOCK_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_CLOCK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace tidewell {

/// The local time of a count of seconds since 1970. A time whose year the
/// C library cannot express, or past 9999, reads as the last second of 9999
/// (before year 0: the first second of year 0), so that it still sorts on
/// its own side of every real date.
LocalDateTime LocalTimeOf(int64_t seconds);

/// LocalTimeOf for many time stamps: the time zone's offset from UTC is
/// asked a few times for each day (of UTC) that they fall in, and kept for
/// the next one of the same day. A day whose offset changes once keeps the
/// moment of the change, found to the second; a day that looks to change
/// more than once is left to the C library, stamp by stamp. Mail files are
/// written at about the same time every day, so a directory's stamps fall
/// in a few hundred days but in only a few hours of each.
class LocalTimes {
 public:
  LocalDateTime At(int64_t seconds);

 private:
  struct Day {
    int64_t day = INT64_MIN;
    int32_t offset = 0;             // from the day's start
    int32_t later_offset = 0;       // from `change` on
    int32_t change = 86400;         // the second of the day of the change
    bool steady = false;            // known: no more than one change
    int64_t local_day = INT64_MIN;  // the local day of the last stamp
    LocalDateTime date;             // and its date
  };
  void Learn(Day& kept, int64_t day);
  Day& Kept(int64_t utc_day);
  // More than a year of days, so that a directory of a year's mail keeps
  // each of them; made a block of days at a time as stamps fall in it, so
  // that a run whose mail spans weeks makes a few blocks, not the year.
  static constexpr size_t kDays = 512;
  static constexpr size_t kBlockDays = 32;
  std::array<std::unique_ptr<std::array<Day, kBlockDays>>, kDays / kBlockDays> blocks_;
};

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_CLOCK_H_
