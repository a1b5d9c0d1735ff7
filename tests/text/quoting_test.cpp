#include "text/quoting.h"

#include <gtest/gtest.h>

#include "dos/cp437.h"

namespace tidewell {
namespace {

TEST(Quoting, ControlCharactersAreShownAsGnuToolsShowThem) {
  static const struct {
    std::string text;
    const char* quoted;
  } kCases[] = {
      {"1E999\x1b[2J", "'1E999\\033[2J'"},
      {"/srv/brix/mail", "'/srv/brix/mail'"},
      {"a\tb\nc\rd", "'a\\tb\\nc\\rd'"},
      {"\a\b\v\f", "'\\a\\b\\v\\f'"},
      {std::string("x\0y", 3), "'x\\000y'"},
      {"\x7f\x01\x1f", "'\\177\\001\\037'"},
      // A backslash, a quote and code page 437 letters stay as they are.
      {"C:\\BRIX\\MAIL", "'C:\\BRIX\\MAIL'"},
      {"it's", "'it's'"},
      {"MAIL\x82.DAT", "'MAIL\x82.DAT'"},
      {"", "''"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(QuotedWord(c.text), c.quoted) << c.quoted;
    const std::string inner(c.quoted);
    EXPECT_EQ(EscapeControls(c.text), inner.substr(1, inner.size() - 2)) << c.quoted;
  }
}

// Outside a UTF-8 locale a terminal takes 80h to 9Fh as control characters
// too (9Bh is CSI): they are escaped there, the rest of code page 437 not.
TEST(Quoting, EightBitControlsWhereTheScreenTakesThem) {
  static const struct {
    std::string text;
    const char* eight_bit;
  } kCases[] = {
      {"MAIL\x9B.DAT", "MAIL\\233.DAT"},          {"MAIL\x82.DAT", "MAIL\\202.DAT"},
      {"\x80\x9F\xA0\xFF", "\\200\\237\xA0\xFF"}, {"\x1b\x7f", "\\033\\177"},
      {"\xC4[\xFE]\xC4", "\xC4[\xFE]\xC4"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(EscapeControls(c.text, true), c.eight_bit) << c.eight_bit;
  }
  EXPECT_EQ(EscapeControls("MAIL\x9B.DAT"), "MAIL\x9B.DAT");
}

TEST(Quoting, AUtf8WordBecomesCodePage437ForTheMessage) {
  static const struct {
    const char* utf8;
    const char* cp437;
  } kCases[] = {
      {"/srv/br\xC3\xAFx", "/srv/br\x8Bx"},  // i with diaeresis
      {"\xCE\xB1\xE2\x94\x80", "\xE0\xC4"},  // alpha, box line
      {"\xE4\xB8\x80", "?"},                 // a character it has not
      {"\xF0\x9F\x98\x80!", "?!"},           // a four-byte one
      {"\xFF\xC3", "??"},                    // no UTF-8 at all, cut short
      {"\xC0\x80", "??"},                    // an overlong zero
      {"\xE0\x80\x9B[2J", "?[2J"},           // an escape spelled the long way
      {"45 days", "45 days"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

// A three-byte form of a character that has a two-byte one (E0 then 80h to
// 9Fh) is overlong, no UTF-8, and is one unknown character as the two-byte
// overlongs are, never the character it spells.
TEST(Quoting, AnOverlongThreeByteFormIsNoCharacter) {
  static const struct {
    const char* utf8;
    const char* cp437;
  } kCases[] = {
      {"\xE0\x83\xA9", "?"},    // e acute the long way
      {"\xE0\x82\xA0x", "?x"},  // no-break space the long way
      {"\xE0\xA0\x80", "?"},    // the first three-byte character, not overlong
  };
  for (const auto& c : kCases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

}  // namespace
}  // namespace tidewell
