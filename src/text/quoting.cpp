#include "text/quoting.h"

namespace tidewell {

std::string EscapeControls(std::string_view text, bool eight_bit) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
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
        shown += static_cast<char>('0' + (byte >> 6));
        shown += static_cast<char>('0' + ((byte >> 3) & 7));
        shown += static_cast<char>('0' + (byte & 7));
    }
  }
  return shown;
}

std::string QuotedWord(std::string_view text) { return "'" + EscapeControls(text) + "'"; }

}  // namespace tidewell
