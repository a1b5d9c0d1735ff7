// The clock as text: the date "MM-DD-YYYY" and the time "HH:MM:SS", the
// seconds rounded from the hundredths the clock carries.
#ifndef TIDEWELL_TEXT_CLOCK_TEXT_H_
#define TIDEWELL_TEXT_CLOCK_TEXT_H_

#include <string>

#include "platform/platform.h"

namespace tidewell {

std::string ClockDateText(const ClockReading& clock);

/// Hundredths of 50 or more raise the seconds by one, carrying into the
/// minutes and hours. The date is not advanced, so a carry past 23:59:59
/// stays at "23:59:59".
std::string ClockTimeText(const ClockReading& clock);

/// Appends the last `width` digits of a value that is not negative, with
/// leading zeros: every date and time field is written this way.
void AppendZeroPadded(std::string& text, int value, int width);
/// The same written at `out`, which has `width` bytes (at most 10).
inline void PutZeroPadded(char* out, int value, int width) {
  if (value < 0) value = 0;
  // Most fields are two digits.
  if (width == 2 && value < 100) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return;
  }
  for (int at = width - 1; at >= 0; --at) {
    out[at] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace tidewell

#endif  // TIDEWELL_TEXT_CLOCK_TEXT_H_
