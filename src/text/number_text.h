// How whole numbers become text: the number text with its sign place, the
// trimmed number text built into other texts, and the print-number form that
// output statements write for a number item.
#ifndef TIDEWELL_TEXT_NUMBER_TEXT_H_
#define TIDEWELL_TEXT_NUMBER_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace tidewell {

/// Room for the longest number text and a blank after it: "-2147483648 ".
inline constexpr size_t kNumberTextRoom = 12;

/// Writes the number text at `out`, which has kNumberTextRoom bytes, and
/// returns its length; for texts built in place, with no string made.
size_t PutNumberText(int32_t value, char* out);

/// A blank or "-", then the digits: 30 gives " 30", -7 gives "-7".
std::string NumberText(int32_t value);

/// The number text without its blanks: "30", "-7".
std::string TrimmedNumberText(int32_t value);

/// The number text and one blank: " 30 ".
std::string PrintNumberForm(int32_t value);

}  // namespace tidewell

#endif  // TIDEWELL_TEXT_NUMBER_TEXT_H_
