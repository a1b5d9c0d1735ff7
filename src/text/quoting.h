// Words and names as they are shown in a message on standard error: a
// control character in them could move the cursor, clear the screen or
// retitle the terminal of whoever reads the message, so each is shown as
// the escape that GNU tools print for it.
#ifndef TIDEWELL_TEXT_QUOTING_H_
#define TIDEWELL_TEXT_QUOTING_H_

#include <string>
#include <string_view>

namespace tidewell {

/// The text with each control character (00h to 1Fh, 7Fh) as an escape:
/// "\a", "\b", "\t", "\n", "\v", "\f", "\r", or three octal digits after a
/// backslash ("\033" for escape). Every other byte stays as it is, a
/// backslash too, so that a Windows path reads as it was typed.
/// With `eight_bit`, bytes 80h to 9Fh too ("\233" for 9Bh, a terminal's
/// CSI), for a console whose encoding is not UTF-8 (cron's C locale), where
/// a terminal takes them as control characters.
std::string EscapeControls(std::string_view text, bool eight_bit = false);

/// The text between single quotes, its control characters escaped:
/// '1E999\033[2J'.
std::string QuotedWord(std::string_view text);

}  // namespace tidewell

#endif  // TIDEWELL_TEXT_QUOTING_H_
