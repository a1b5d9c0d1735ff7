/*
 * Tests the name rules of a DOS directory search: which names count as short names, which of them
 * a wildcard mask selects, and how letter case is ignored.
 */
#include <gtest/gtest.h>

#include "dos/dos_names.h"

namespace tidewell {
namespace {

// A valid name has one to eight characters, then optionally a dot and one to three more. "MAIL."
// fails because a dot needs an extension. Lower case and bytes above 7Fh pass; blanks, control
// characters and DOS punctuation do not.
TEST(IsDosShortName, WhatADosSearchCanSee) {
  static const struct {
    std::string_view name;
    bool valid;
  } kCases[] = {
      {"MAIL.DAT", true},
      {"MAIL1234.DAT", true},
      {"mail8.dat", true},
      {"A", true},
      {"A.B", true},
      {"MAIL\x82.DAT", true},
      {"MAILBOXES.DAT", false},
      {"MAIL.DATA", false},
      {"MAIL.", false},
      {".DAT", false},
      {".", false},
      {"..", false},
      {".hidden", false},
      {"MAIL 1.DAT", false},
      {"MAIL\t.DAT", false},
      {"MAIL.D.T", false},
      {"", false},
      {"MAIL\x7F.DAT", false},
      {"MA*L.DAT", false},
      {"MA?L.DAT", false},
      {"MAIL+.DAT", false},
      {"MAIL,.DAT", false},
      {"MAIL;.DAT", false},
      {"MAIL=.DAT", false},
      {"MAIL[.DAT", false},
      {"MAIL].DAT", false},
      {"MAIL|.DAT", false},
      {"MAIL\".DAT", false},
      {"MAIL<.DAT", false},
      {"MAIL>.DAT", false},
      {"MAIL:.DAT", false},
      {"MAIL\\.DAT", false},
      {"a/b", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsDosShortName(c.name), c.valid) << "\"" << c.name << "\"";
  }
}

// Name and extension are compared as fields of eight and three places, padded with blanks. "MAIL*"
// becomes MAIL and four "?", which match the padding of "MAIL" too. "*" alone has a blank
// extension, so it takes NOEXT but not ANY.TXT, while "*.*" takes both.
TEST(MatchesDosMask, FieldsPaddedAndWildcardsAsDos) {
  static const struct {
    std::string_view mask;
    std::string_view name;
    bool matches;
  } kCases[] = {
      {"MAIL*.DAT", "MAIL.DAT", true},
      {"MAIL*.DAT", "MAIL1.DAT", true},
      {"MAIL*.DAT", "MAIL1234.DAT", true},
      {"MAIL*.DAT", "mail8.dat", true},
      {"MAIL*.DAT", "Mail12.Dat", true},
      {"MAIL*.DAT", "XMAIL.DAT", false},
      {"MAIL*.DAT", "MAILX.TXT", false},
      {"MAIL*.DAT", "MAIL.DA", false},
      {"MAIL*.DAT", "MAIL.DATA", false},
      {"MAIL*.DAT", "MAIL", false},
      {"MAIL*.DAT", "MAI.DAT", false},
      {"MAIL?.DAT", "MAIL.DAT", true},  // "?" also matches the padding
      {"MAIL?.DAT", "MAIL1.DAT", true},
      {"MAIL?.DAT", "MAIL12.DAT", false},
      {"*.*", "ANY.TXT", true},
      {"*.*", "NOEXT", true},
      {"*", "NOEXT", true},
      {"*", "ANY.TXT", false},
      {"M*L.DAT", "MXYZ.DAT", true},  // after "*" the field is all "?"
      {"TIDEWELL.LOG", "TideWell.Log", true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MatchesDosMask(c.mask, c.name), c.matches) << c.mask << " ~ " << c.name;
  }
}

TEST(EqualsIgnoringCase, OnlyLettersAToZFold) {
  EXPECT_TRUE(EqualsIgnoringCase("TIDEWELL.LOG", "TideWell.Log"));
  // A name that is merely a prefix of the other is not equal.
  EXPECT_FALSE(EqualsIgnoringCase("TIDEWELL.LOG", "TideWell.Lo"));
  // In code page 437 these are small and capital e with an acute accent; folding beyond A to Z
  // would make them equal.
  EXPECT_FALSE(EqualsIgnoringCase("\x82", "\x90"));
}

}  // namespace
}  // namespace tidewell
