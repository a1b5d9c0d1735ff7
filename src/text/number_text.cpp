/*
 * Builds whole-number text by hand in a caller's buffer; the string-returning forms wrap
 * PutNumberText and differ only in the blanks they keep or add.
 */
#include "text/number_text.h"

namespace tidewell {

size_t PutNumberText(int32_t value, char* out) {
  // Widen first, so that the most negative value has an absolute value.
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  // Ten places hold the longest magnitude, 2147483648.
  char digits[10];
  size_t count = 0;
  // Runs at least once, so 0 gives the digit "0". Digits come out lowest first, hence the backward
  // copy below.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  out[length++] = value < 0 ? '-' : ' ';
  while (count > 0) out[length++] = digits[--count];
  return length;
}

std::string NumberText(int32_t value) {
  char text[kNumberTextRoom];
  return std::string(text, PutNumberText(value, text));
}

std::string TrimmedNumberText(int32_t value) {
  char text[kNumberTextRoom];
  const size_t length = PutNumberText(value, text);
  return value < 0 ? std::string(text, length) : std::string(text + 1, length - 1);
}

std::string PrintNumberForm(int32_t value) { return NumberText(value) + ' '; }

}  // namespace tidewell
