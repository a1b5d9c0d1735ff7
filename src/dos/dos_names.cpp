#include "dos/dos_names.h"

#include "dos/ascii.h"

namespace tidewell {
namespace {

// Every directory entry name passes through here, so the test of a
// character is one look-up.
constexpr std::array<bool, 256> MakeNameCharacters() {
  std::array<bool, 256> allowed{};
  for (int code = 0x21; code < 256; ++code) allowed[code] = code != 0x7F;
  for (char c : std::string_view("\"*+,/:;<=>?[\\]|")) {
    allowed[static_cast<unsigned char>(c)] = false;
  }
  return allowed;
}
constexpr std::array<bool, 256> kNameCharacters = MakeNameCharacters();

bool IsNameCharacter(char c) { return kNameCharacters[static_cast<unsigned char>(c)]; }

}  // namespace

bool IsDosShortName(std::string_view name) {
  // Every match of the directory comes here: one pass, and a look-up per
  // character. "." and ".." have an empty base.
  const size_t size = name.size();
  size_t at = 0;
  while (at < size && name[at] != '.') {
    if (!IsNameCharacter(name[at])) return false;
    ++at;
  }
  if (at == 0 || at > kShortNameBaseWidth) return false;
  if (at == size) return true;
  const size_t extension = size - at - 1;
  if (extension == 0 || extension > kShortNameExtensionWidth) return false;
  for (++at; at < size; ++at) {
    if (name[at] == '.' || !IsNameCharacter(name[at])) return false;
  }
  return true;
}

DosMask MakeDosMask(std::string_view mask) {
  DosMask compiled;
  compiled.fields.fill(' ');
  const size_t dot = mask.find('.');
  const std::string_view parts[2] = {mask.substr(0, dot), dot == std::string_view::npos
                                                              ? std::string_view()
                                                              : mask.substr(dot + 1)};
  const size_t starts[2] = {0, kShortNameBaseWidth};
  const size_t widths[2] = {kShortNameBaseWidth, kShortNameExtensionWidth};
  for (int f = 0; f < 2; ++f) {
    for (size_t i = 0; i < widths[f] && i < parts[f].size(); ++i) {
      if (parts[f][i] == '*') {
        for (size_t j = i; j < widths[f]; ++j) compiled.fields[starts[f] + j] = '?';
        break;
      }
      compiled.fields[starts[f] + i] = AsciiUpper(parts[f][i]);
    }
  }
  return compiled;
}

bool MatchesDosMask(const DosMask& mask, std::string_view name) {
  // Longer than "12345678.123" is too long for the fields however it is
  // parted; most names of a directory fail here or at their first byte.
  if (name.size() > kShortNameBaseWidth + 1 + kShortNameExtensionWidth) return false;
  if (!name.empty() && name[0] != '.' && mask.fields[0] != '?' &&
      AsciiUpper(name[0]) != mask.fields[0]) {
    return false;
  }
  // Every name of the directory comes here: the dot is found by a loop of
  // at most 12 bytes, not a call, and each field is compared as the entry
  // would hold it, blanks after its part.
  size_t dot = 0;
  while (dot < name.size() && name[dot] != '.') ++dot;
  const size_t base_size = dot;
  const size_t extension_size = dot < name.size() ? name.size() - dot - 1 : 0;
  // A name too long for the fields is no DOS name, not a shortened one.
  if (base_size > kShortNameBaseWidth || extension_size > kShortNameExtensionWidth) return false;
  // Each field as the entry holds it: the part, then blanks.
  const auto field_matches = [&mask](size_t start, size_t width, const char* part, size_t size) {
    for (size_t i = 0; i < width; ++i) {
      const char pattern = mask.fields[start + i];
      if (pattern != '?' && (i < size ? AsciiUpper(part[i]) : ' ') != pattern) return false;
    }
    return true;
  };
  return field_matches(0, kShortNameBaseWidth, name.data(), base_size) &&
         field_matches(kShortNameBaseWidth, kShortNameExtensionWidth,
                       name.data() + (extension_size > 0 ? dot + 1 : dot), extension_size);
}

bool MatchesDosMask(std::string_view mask, std::string_view name) {
  return MatchesDosMask(MakeDosMask(mask), name);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace tidewell
