#include "platform/posix/posix_clock.h"

#include <chrono>
#include <ctime>
#include <iterator>

namespace tidewell {

LocalDateTime LocalTimeOf(int64_t seconds) {
  // Years beyond what the C library can express lie far after or far before
  // any clock; they stand at the ends of the range a date can show.
  static constexpr LocalDateTime kLatest{9999, 12, 31, 23, 59, 59};
  static constexpr LocalDateTime kEarliest{0, 1, 1, 0, 0, 0};
  const auto when = static_cast<time_t>(seconds);
  struct tm parts {};
  if (static_cast<int64_t>(when) != seconds || localtime_r(&when, &parts) == nullptr) {
    return seconds > 0 ? kLatest : kEarliest;
  }
  const int64_t year = int64_t{parts.tm_year} + 1900;
  if (year > kLatest.year) return kLatest;
  if (year < kEarliest.year) return kEarliest;
  return LocalDateTime{static_cast<int>(year), parts.tm_mon + 1, parts.tm_mday,
                       parts.tm_hour,          parts.tm_min,     parts.tm_sec};
}

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The offset from UTC of the local time at a moment; false where the C
// library cannot tell.
bool OffsetAt(int64_t seconds, int64_t& offset) {
  const auto when = static_cast<time_t>(seconds);
  struct tm parts {};
  if (localtime_r(&when, &parts) == nullptr) return false;
  offset = parts.tm_gmtoff;
  return true;
}

}  // namespace

void LocalTimes::Learn(Day& kept, int64_t day) {
  kept.day = day;
  kept.local_day = INT64_MIN;
  kept.steady = false;
  kept.change = 86400;
  // The offset at five moments of the day: no zone changes its offset and
  // back again within six hours.
  constexpr int32_t kProbes[] = {0, 21600, 43200, 64800, 86399};
  int64_t offsets[std::size(kProbes)] = {};
  const int64_t start = day * 86400;
  for (size_t i = 0; i < std::size(kProbes); ++i) {
    if (!OffsetAt(start + kProbes[i], offsets[i])) return;
  }
  size_t changes = 0;
  size_t changed_after = 0;
  for (size_t i = 1; i < std::size(kProbes); ++i) {
    if (offsets[i] != offsets[i - 1]) {
      ++changes;
      changed_after = i - 1;
    }
  }
  if (changes > 1) return;
  kept.offset = static_cast<int32_t>(offsets[0]);
  kept.later_offset = static_cast<int32_t>(offsets[std::size(kProbes) - 1]);
  if (changes == 1) {
    // The first second with the later offset, between two probes.
    int32_t before = kProbes[changed_after];
    int32_t after = kProbes[changed_after + 1];
    while (after - before > 1) {
      const int32_t middle = before + (after - before) / 2;
      int64_t offset = 0;
      if (!OffsetAt(start + middle, offset)) return;
      if (offset == offsets[changed_after]) {
        before = middle;
      } else if (offset == kept.later_offset) {
        after = middle;
      } else {
        return;  // a third offset
      }
    }
    kept.change = after;
  }
  kept.steady = true;
}

LocalTimes::Day& LocalTimes::Kept(int64_t utc_day) {
  const size_t slot = static_cast<size_t>(utc_day) % kDays;
  std::unique_ptr<std::array<Day, kBlockDays>>& block = blocks_[slot / kBlockDays];
  if (!block) block = std::make_unique<std::array<Day, kBlockDays>>();
  return (*block)[slot % kBlockDays];
}

LocalDateTime LocalTimes::At(int64_t seconds) {
  // Far from today the C library decides, ends of its range included.
  constexpr int64_t kFirst = 0;                // 1970
  constexpr int64_t kLast = 253402214400 - 1;  // 31 December 9999, less a day
  if (seconds < kFirst || seconds > kLast) return LocalTimeOf(seconds);
  const int64_t utc_day = FloorDiv(seconds, 86400);
  Day& kept = Kept(utc_day);
  if (kept.day != utc_day) Learn(kept, utc_day);
  if (!kept.steady) return LocalTimeOf(seconds);
  const int64_t second_of_utc_day = seconds - utc_day * 86400;
  const int64_t local =
      seconds + (second_of_utc_day < kept.change ? kept.offset : kept.later_offset);
  const int64_t day = FloorDiv(local, 86400);
  const int64_t second_of_day = local - day * 86400;
  // The date of the local day is kept with the day of UTC, whose stamps
  // mostly fall in one local day.
  if (day != kept.local_day) {
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
    kept.local_day = day;
    kept.date = LocalDateTime{int{date.year()}, static_cast<int>(unsigned{date.month()}),
                              static_cast<int>(unsigned{date.day()})};
  }
  LocalDateTime when = kept.date;
  when.hour = static_cast<int>(second_of_day / 3600);
  when.minute = static_cast<int>(second_of_day / 60 % 60);
  when.second = static_cast<int>(second_of_day % 60);
  return when;
}

}  // namespace tidewell
