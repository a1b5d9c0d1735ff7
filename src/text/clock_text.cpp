/*
 * Builds date and time text from a clock reading, passing each field through one zero-padding
 * helper.
 */
#include "text/clock_text.h"

namespace tidewell {

void AppendZeroPadded(std::string& text, int value, int width) {
  // A width above 10 would overrun this buffer; a negative value comes out as zeros.
  char digits[10];
  PutZeroPadded(digits, value, width);
  text.append(digits, static_cast<size_t>(width));
}

std::string ClockDateText(const ClockReading& clock) {
  std::string text;
  AppendZeroPadded(text, clock.month, 2);
  text += '-';
  AppendZeroPadded(text, clock.day, 2);
  text += '-';
  AppendZeroPadded(text, clock.year, 4);
  return text;
}

std::string ClockTimeText(const ClockReading& clock) {
  int hour = clock.hour;
  int minute = clock.minute;
  int second = clock.second + (clock.hundredths >= 50 ? 1 : 0);
  if (second >= 60) {
    second -= 60;
    ++minute;
  }
  // Must follow the seconds' carry, which can raise minute to 60: 10:59:59.50 becomes 11:00:00.
  if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  // The carries left minute and second at 0, so all three are reset.
  if (hour >= 24) {
    hour = 23;
    minute = 59;
    second = 59;
  }
  std::string text;
  AppendZeroPadded(text, hour, 2);
  text += ':';
  AppendZeroPadded(text, minute, 2);
  text += ':';
  AppendZeroPadded(text, second, 2);
  return text;
}

}  // namespace tidewell
