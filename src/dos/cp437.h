// Code page 437 in Unicode: for a UTF-8 screen, and for the UTF-16 of
// Windows' consoles, names and command lines.
#ifndef TIDEWELL_DOS_CP437_H_
#define TIDEWELL_DOS_CP437_H_

#include <string>
#include <string_view>

namespace tidewell {

/// Each byte from 80h up becomes the UTF-8 form of its code page 437
/// character; lower bytes stay as they are.
std::string Cp437ToUtf8(std::string_view bytes);

/// Each byte as the UTF-16 code unit of its code page 437 character.
std::u16string Cp437ToUtf16(std::string_view bytes);

/// The code page 437 bytes of a UTF-16 text; false when a character has
/// none, and `bytes` is then not to be used.
bool Utf16ToCp437(std::u16string_view text, std::string& bytes);

/// The same, "?" for each character that code page 437 has not: a word or a
/// message is still shown whole.
std::string Utf16ToCp437OrQuestionMarks(std::u16string_view text);

/// The code page 437 bytes of a UTF-8 text, "?" for each character that
/// code page 437 has not and for each byte that is no part of a UTF-8
/// character.
std::string Utf8ToCp437(std::string_view text);

}  // namespace tidewell

#endif  // TIDEWELL_DOS_CP437_H_
