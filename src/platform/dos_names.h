// DOS file names: which names a DOS directory search can see at all, and
// the DOS wildcard match of a name against a mask such as "MAIL*.DAT".
#ifndef TIDEWELL_PLATFORM_DOS_NAMES_H_
#define TIDEWELL_PLATFORM_DOS_NAMES_H_

#include <string_view>

namespace tidewell {

/// A base of 1 to 8 characters, then optionally a dot and an extension of
/// 1 to 3; no blank, no control character, none of " * + , / : ; < = > ? [ \ ] |.
bool IsDosShortName(std::string_view name);

/// Matches as DOS does: base and extension compared as blank-padded fields
/// of 8 and 3 characters, "*" filling the rest of its field with "?", "?"
/// matching any one character or the padding, a to z matching A to Z.
bool MatchesDosMask(std::string_view mask, std::string_view name);

/// True when the names are the same but for the case of a to z.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_DOS_NAMES_H_
