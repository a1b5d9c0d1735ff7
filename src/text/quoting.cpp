/*
 * Makes text fit to show by replacing control bytes with backslash escapes. Both public functions
 * append through AppendEscaped, and QuotedWord leaves bytes 80h to 9Fh as they are.
 */
#include "text/quoting.h"

namespace tidewell {

namespace {

void AppendEscaped(std::string& shown, std::string_view text, bool eight_bit) {
  for (const char c : text) {
    // Where char is signed, byte 82h would be negative and fail the test against 20h; unsigned
    // keeps it above.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F && !(eight_bit && byte >= 0x80 && byte <= 0x9F)) {
      shown += c;
      continue;
    }
    shown += '\\';
    switch (byte) {
      case '\a':
        shown += 'a';
        break;
      case '\b':
        shown += 'b';
        break;
      case '\t':
        shown += 't';
        break;
      case '\n':
        shown += 'n';
        break;
      case '\v':
        shown += 'v';
        break;
      case '\f':
        shown += 'f';
        break;
      case '\r':
        shown += 'r';
        break;
      default:
        // Splits the byte into two, three and three bits, one octal digit each: 9Bh is 2, 3, 3 and
        // shows as "\233".
        shown += static_cast<char>('0' + (byte >> 6));
        shown += static_cast<char>('0' + ((byte >> 3) & 7));
        shown += static_cast<char>('0' + (byte & 7));
    }
  }
}

}  // namespace

std::string EscapeControls(std::string_view text, bool eight_bit) {
  std::string shown;
  // A first guess only: an escape takes two or four bytes, so the string may still grow.
  shown.reserve(text.size());
  AppendEscaped(shown, text, eight_bit);
  return shown;
}

// Built in one string: "'" + text + "'" of temporaries makes GCC 12 at -O3
// see a memcpy that may overlap (-Werror=restrict), where none can.
std::string QuotedWord(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  AppendEscaped(quoted, text, false);
  quoted += '\'';
  return quoted;
}

}  // namespace tidewell
