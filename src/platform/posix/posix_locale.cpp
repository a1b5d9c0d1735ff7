#include "platform/posix/posix_locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "dos/cp437.h"

namespace tidewell {
namespace {

bool NamesUtf8(std::string_view locale) {
  std::string lower;
  for (char c : locale) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

// The screen's encoding follows the locale, whatever standard output is: a
// terminal, a pipe, a file or the journal. A UTF-8 locale that is named but
// not installed still means UTF-8 to whoever reads the text.
bool LocaleIsUtf8() {
  // The first of these that is set decides, as it would for setlocale.
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  // Where the name says it, the locale's files are not read: the C
  // locale's text is ASCII, and a name that says UTF-8 means UTF-8 whether
  // it is installed or not. Only another name needs the locale itself.
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) {
    return false;
  }
  if (NamesUtf8(name)) return true;
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  }
  // Nothing else in the program may depend on the locale.
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

std::string ScreenText(bool utf8, std::string_view cp437) {
  if (!utf8) return std::string(cp437);
  // UTF-8 is this system's own text, whose lines end with LF alone; a lone
  // CR (the return to a line's start) stays what it is.
  std::string text = Cp437ToUtf8(cp437);
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

std::string ErrorText(bool utf8, std::string_view cp437) {
  if (utf8) return ScreenText(utf8, cp437);
  // The lines are the program's own ASCII around names and words, whose
  // bytes 80h to 9Fh a terminal would take as control characters here.
  std::string shown;
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 || byte > 0x9F) {
      shown += c;
      continue;
    }
    shown += '\\';
    shown += static_cast<char>('0' + (byte >> 6));
    shown += static_cast<char>('0' + ((byte >> 3) & 7));
    shown += static_cast<char>('0' + (byte & 7));
  }
  return shown;
}

}  // namespace tidewell
