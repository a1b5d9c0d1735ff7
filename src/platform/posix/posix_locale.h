// The encoding of the screen and of standard error on POSIX, by the locale:
// code page 437 text becomes UTF-8 in a UTF-8 locale, where a line ends with
// LF as this system's text does; outside one the bytes go as they are, with
// their CR LF. A word of the command line is in the locale's encoding.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_LOCALE_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_LOCALE_H_

#include <string>
#include <string_view>

namespace tidewell {

/// True when the locale of the environment (LC_ALL, LC_CTYPE, LANG) is a
/// UTF-8 one, named or installed.
bool LocaleIsUtf8();

/// The program's code page 437 text as the screen shows it.
std::string ScreenText(bool utf8, std::string_view cp437);

/// The program's code page 437 lines for standard error: as on the screen
/// in a UTF-8 locale; elsewhere with bytes 80h to 9Fh, which a terminal
/// would take as control characters, written as a backslash and three
/// octal digits.
std::string ErrorText(bool utf8, std::string_view cp437);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_LOCALE_H_
