/*
 * Decides whether a name could exist under DOS and whether it fits a wildcard mask. For the match,
 * mask and name are each laid out as eleven upper-cased, blank-padded characters and compared
 * position by position. The match looks at lengths but not at which characters DOS allows, so a
 * caller that needs a real DOS name must ask IsDosShortName too. Case folding touches a to z
 * alone; bytes from 80h up must be equal.
 */
#include "platform/dos_names.h"

#include <array>

namespace tidewell {
namespace {

constexpr std::string_view kForbidden = "\"*+,/:;<=>?[\\]|";

bool IsNameCharacter(char c) {
  // As a signed char, a byte from 80h up would be negative and fail the comparison with the blank.
  const auto code = static_cast<unsigned char>(c);
  return code > 0x20 && code != 0x7F && kForbidden.find(c) == std::string_view::npos;
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

using Fields = std::array<char, 11>;

// The name or mask as the 8 + 3 blank-padded fields of a DOS directory
// entry. In a mask, "*" turns the rest of its field into "?".
Fields ToFields(std::string_view text, bool is_mask) {
  Fields fields;
  fields.fill(' ');
  const size_t dot = text.find('.');
  const std::string_view parts[2] = {
      text.substr(0, dot),
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1)};
  const size_t starts[2] = {0, 8};
  const size_t widths[2] = {8, 3};
  for (int f = 0; f < 2; ++f) {
    for (size_t i = 0; i < widths[f] && i < parts[f].size(); ++i) {
      if (is_mask && parts[f][i] == '*') {
        for (size_t j = i; j < widths[f]; ++j) fields[starts[f] + j] = '?';
        break;
      }
      fields[starts[f] + i] = Upper(parts[f][i]);
    }
  }
  return fields;
}

}  // namespace

bool IsDosShortName(std::string_view name) {
  if (name == "." || name == "..") return false;
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  for (char c : base) {
    if (!IsNameCharacter(c)) return false;
  }
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  // A trailing dot leaves an empty extension, so "MAIL." is refused.
  if (extension.empty() || extension.size() > 3) return false;
  for (char c : extension) {
    // IsNameCharacter lets a dot pass, so a second one is caught here.
    if (c == '.' || !IsNameCharacter(c)) return false;
  }
  return true;
}

bool MatchesDosMask(std::string_view mask, std::string_view name) {
  // A name too long for the fields is no DOS name, not a shortened one.
  const size_t dot = name.find('.');
  if (name.substr(0, dot).size() > 8 ||
      (dot != std::string_view::npos && name.substr(dot + 1).size() > 3)) {
    return false;
  }
  const Fields pattern = ToFields(mask, true);
  const Fields fields = ToFields(name, false);
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != fields[i] && pattern[i] != '?') return false;
  }
  return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace tidewell
