#include "text/clock_text.h"

namespace tidewell {

std::string ZeroPadded(int value, int width) {
  if (value < 0) return std::to_string(value);
  // Written from the right: a wider value keeps all its digits.
  std::string text(static_cast<size_t>(width), '0');
  size_t at = text.size();
  for (; value > 0 || at == text.size(); value /= 10) {
    const char digit = static_cast<char>('0' + value % 10);
    if (at > 0) {
      text[--at] = digit;
    } else {
      text.insert(text.begin(), digit);
    }
  }
  return text;
}

std::string ClockDateText(const ClockReading& clock) {
  return ZeroPadded(clock.month, 2) + "-" + ZeroPadded(clock.day, 2) + "-" +
         ZeroPadded(clock.year, 4);
}

std::string ClockTimeText(const ClockReading& clock) {
  int hour = clock.hour;
  int minute = clock.minute;
  int second = clock.second + (clock.hundredths >= 50 ? 1 : 0);
  if (second >= 60) {
    second -= 60;
    ++minute;
  }
  if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  if (hour >= 24) {
    hour = 23;
    minute = 59;
    second = 59;
  }
  return ZeroPadded(hour, 2) + ":" + ZeroPadded(minute, 2) + ":" +
         ZeroPadded(second, 2);
}

}  // namespace tidewell
