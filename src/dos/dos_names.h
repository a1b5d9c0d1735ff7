// DOS file names: which names a DOS directory search can see at all, and
// the DOS wildcard match of a name against a mask such as "MAIL*.DAT".
#ifndef TIDEWELL_DOS_DOS_NAMES_H_
#define TIDEWELL_DOS_DOS_NAMES_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace tidewell {

/// The fields of a short name: a base of up to 8 characters and an
/// extension of up to 3, as a DOS directory entry holds them.
inline constexpr size_t kShortNameBaseWidth = 8;
inline constexpr size_t kShortNameExtensionWidth = 3;

/// A base of 1 to 8 characters, then optionally a dot and an extension of
/// 1 to 3; no blank, no control character, none of " * + , / : ; < = > ? [ \ ] |.
bool IsDosShortName(std::string_view name);

/// A mask as the 8 + 3 blank-padded fields of a DOS directory entry, "*"
/// having filled the rest of its field with "?". Made once per search.
struct DosMask {
  std::array<char, 11> fields;
};
DosMask MakeDosMask(std::string_view mask);

/// Matches as DOS does: "?" matches any one character or the padding, and
/// a to z match A to Z. A name too long for the fields never matches.
bool MatchesDosMask(const DosMask& mask, std::string_view name);
bool MatchesDosMask(std::string_view mask, std::string_view name);

/// True when the names are the same but for the case of a to z.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tidewell

#endif  // TIDEWELL_DOS_DOS_NAMES_H_
