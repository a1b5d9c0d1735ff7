// The letters and digits of ASCII, and the capitals of DOS: only a to z
// change case, whatever the locale, as DOS capitalises names and the
// command line. The same test everywhere a name, a number, a switch or a
// time zone rule is read.
#ifndef TIDEWELL_DOS_ASCII_H_
#define TIDEWELL_DOS_ASCII_H_

namespace tidewell {

constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

/// A to Z for a to z; every other byte as it is.
constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace tidewell

#endif  // TIDEWELL_DOS_ASCII_H_
