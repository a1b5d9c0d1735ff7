#include "text/number_text.h"

namespace tidewell {

std::string NumberText(int32_t value) {
  // Widen first, so that the most negative value has an absolute value.
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  return (value < 0 ? "-" : " ") + digits;
}

std::string TrimmedNumberText(int32_t value) {
  std::string text = NumberText(value);
  return value < 0 ? text : text.substr(1);
}

std::string PrintNumberForm(int32_t value) { return NumberText(value) + " "; }

}  // namespace tidewell
