// Day numbers: a date text, month first, as the count of days from
// 1 January 1980 in a signed 16-bit number.
#ifndef TIDEWELL_CALENDAR_DAY_NUMBERS_H_
#define TIDEWELL_CALENDAR_DAY_NUMBERS_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace tidewell {

/// A signed count of days; 0 is 1 January 1980. Its range runs from
/// 14 April 1890 (-32768) to 17 September 2069 (32767).
using DayNumber = int16_t;

inline constexpr int16_t kStatusNotADate = -1;
inline constexpr int16_t kStatusWrongLength = -2;

/// Converts "MM-DD-YYYY" (century 18 to 20) or "MM-DD-YY" (always 19YY).
/// `status` is always set: the weekday 0 (Sunday) to 6 on success, or
/// kStatusNotADate / kStatusWrongLength. `day_number` is written only on
/// success, so a caller that shares it between conversions keeps the last
/// good value after a failure.
void DateTextToDayNumber(std::string_view date_text, DayNumber& day_number, int16_t& status);

/// The calendar order of a date text of either form, as the number
/// YYYYMMDD, read from its digits without any range check, so that dates
/// past the last day number still compare; "MM-DD-YY" is 19YY as above.
/// Nothing when a field holds anything but digits.
std::optional<int32_t> DateTextOrder(std::string_view date_text);

}  // namespace tidewell

#endif  // TIDEWELL_CALENDAR_DAY_NUMBERS_H_
