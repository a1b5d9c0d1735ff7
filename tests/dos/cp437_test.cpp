/*
 * Checks the code page 437 conversions in both directions: a round trip over the 256 byte values,
 * known characters in UTF-16 and UTF-8, and refusal of characters the code page lacks.
 */
#include "dos/cp437.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(Cp437, EveryByteGoesToUnicodeAndBack) {
  for (int byte = 0; byte < 256; ++byte) {
    // Built with an explicit length, so byte 0 is a character and not the end of an empty string.
    const std::string one(1, static_cast<char>(byte));
    const std::u16string wide = Cp437ToUtf16(one);
    ASSERT_EQ(wide.size(), 1u) << byte;
    std::string back;
    ASSERT_TRUE(Utf16ToCp437(wide, back)) << byte;
    EXPECT_EQ(back, one) << byte;
  }
}

TEST(Cp437, TheProgramsOwnCharacters) {
  static const struct {
    const char* bytes;
    std::u16string utf16;
    const char* utf8;
  } kCases[] = {
      {"(\xE0)", u"(\u03B1)", "(\xCE\xB1)"},                            // the version's alpha
      {"\xC4[\xFE]", u"\u2500[\u25A0]", "\xE2\x94\x80[\xE2\x96\xA0]"},  // the separator
      {"MAIL1.DAT", u"MAIL1.DAT", "MAIL1.DAT"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Cp437ToUtf16(c.bytes), c.utf16) << c.bytes;
    EXPECT_EQ(Cp437ToUtf8(c.bytes), c.utf8) << c.bytes;
  }
}

// One character without a byte refuses the whole name, even among letters that do convert.
TEST(Cp437, ACharacterWithoutABytesIsRefused) {
  std::string bytes;
  EXPECT_FALSE(Utf16ToCp437(u"MAIL\u4E00.DAT", bytes));
  EXPECT_FALSE(Utf16ToCp437(u"\u20AC", bytes));
}

}  // namespace
}  // namespace tidewell
