// Reading the command tail as a number of days: the tail as the program sees
// it, BASIC-style number reading with its decimal, hexadecimal and octal
// forms, and the rounding of the result to a whole number.
#ifndef TIDEWELL_TEXT_COMMAND_TAIL_H_
#define TIDEWELL_TEXT_COMMAND_TAIL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "text/fatal_stop.h"

namespace tidewell {

/// The tail up to its first carriage return or zero byte, leading blanks
/// removed, letters a to z in capitals; trailing blanks stay.
std::string NormalizeCommandTail(std::string_view raw);

/// A number read from the tail, or the stop that reading it came to.
struct TailNumber {
  double value = 0.0;
  Stop stop;
};

/// The number at the start of `text`, 0 when there is none. A type suffix
/// that the number does not fit stops with "Type mismatch"; a value too
/// large for a double with "Overflow".
[[nodiscard]] TailNumber ReadNumber(std::string_view text);

/// Whether `text` begins with a number that ReadNumber reads, or with a
/// sign before one: digits with a point or none ("5", "-.5", "- 1E2"), or
/// "&H1E", "&O36", "&17" ("-&H1E" too, which ReadNumber reads as no number,
/// the default retention as any negative one). "-", "-." and "-?" do not.
bool BeginsWithNumber(std::string_view text);

/// A whole number rounded, or the stop that rounding came to.
struct WholeNumber {
  int32_t value = 0;
  Stop stop;
};

/// Rounds to the nearest whole number, a tie going to the even one; a result
/// outside the signed 32-bit range stops with "Overflow".
[[nodiscard]] WholeNumber RoundToWhole(double value);

}  // namespace tidewell

#endif  // TIDEWELL_TEXT_COMMAND_TAIL_H_
