#include "dos/dos_attrib.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {
namespace {

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

constexpr std::optional<uint8_t> kUnreadable = std::nullopt;

// Values as the real producers wrote them, read back with
// `getfattr -n user.DOSATTRIB -e hex`:
// - smbd: Samba 4.17.12 (Debian 12) on its defaults, through
//   `smbclient -c 'setmode MAIL1.DAT +r'` and the like; the file's mode
//   stayed 0644 in every case.
// - ndr: Samba 4.17.12's own marshaller (python3-samba, ndr_pack of
//   xattr.DOSATTRIB) for the versions smbd no longer writes; smbd 4.17.12
//   listed each of those files with the attributes given here.
// - wine: Wine 8.0 (Debian 12), `wine cmd /c attrib +h MAIL1.DAT` and the
//   like on a folder of the Linux file system.
TEST(ParseDosAttrib, ValuesTheProducersWrote) {
  static const struct {
    std::string_view source;
    std::string_view hex;
    std::optional<uint8_t> attributes;
  } kCases[] = {
      {"smbd setmode +r", "00000500050000001100000001000000e98437827e93dd01", 0x01},
      {"smbd setmode +h", "00000500050000001100000002000000e98437827e93dd01", 0x02},
      {"smbd setmode +s", "00000500050000001100000004000000e98437827e93dd01", 0x04},
      {"smbd setmode +a", "00000500050000001100000020000000e98437827e93dd01", 0x20},
      {"smbd setmode +rhsa", "00000500050000001100000027000000e98437827e93dd01", 0x27},
      {"smbd setmode +r, then -r", "00000500050000001100000000000000e98437827e93dd01", 0x00},
      {"ndr version 4", "000004000400000011000000270000000000000000000000e98437827e93dd01", 0x27},
      {"ndr version 3, text 0x27 (odd length, padded)",
       "3078323700000300030000001100000027000000000000000000000000000000"
       "0000000000000000e98437827e93dd010000000000000000",
       0x27},
      {"ndr version 3, text 0x1",
       "3078310003000300110000000100000000000000000000000000000000000000"
       "00000000e98437827e93dd010000000000000000",
       0x01},
      {"ndr version 3, attrib not flagged valid, smbd reads it anyway",
       "0000030003000000100000002700000000000000000000000000000000000000"
       "00000000e98437827e93dd010000000000000000",
       0x27},
      {"ndr version 2",
       "3078323700000200020000000000000027000000000000000000000000000000"
       "0000000000000000e98437827e93dd0100000000000000000000000000000000"
       "00",
       0x27},
      {"ndr version 1",
       "3078323700000100010000002700000000000000000000000000000000000000"
       "00000000e98437827e93dd010000000000000000",
       0x27},
      {"ndr text alone with its zero byte (version FFFFh)", "3078323700", 0x27},
      {"ndr version 5, normal (80h) only", "00000500050000001100000080000000e98437827e93dd01",
       0x00},
      {"ndr version 5, 0A7h: only the DOS bits", "000005000500000011000000a7000000e98437827e93dd01",
       0x27},
      {"ndr version 5, directory bit on a file: smbd shows a directory",
       "00000500050000001100000037000000e98437827e93dd01", 0x37},
      {"wine attrib +h", "307832", 0x02},
      {"wine attrib +s", "307834", 0x04},
      {"wine attrib +h, +s, +r one by one (read-only went to the mode)", "307836", 0x06},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseDosAttrib(FromHex(c.hex)), c.attributes) << c.source << ": " << c.hex;
  }
}

// The hex text as smbd reads it (sscanf "%x"), so that a file is kept
// exactly when a client sees its mark: smbd 4.17.12 listed R for the first
// six and H for 0x2g (tests/harness/samba_share.sh, setfattr, then smbclient
// allinfo); the rest are what glibc's sscanf "%x" gives.
TEST(ParseDosAttrib, TheHexTextAsSambaReadsIt) {
  static const struct {
    std::string_view text;
    std::optional<uint8_t> attributes;
  } kCases[] = {
      {"0x1junk", 0x01},     {" 0x1", 0x01},        {"0x1 ", 0x01},
      {"0x000000001", 0x01}, {"0x100000001", 0x01}, {"0x2g", 0x02},
      {"0x10", 0x10},        {"0x37", 0x37},        {"\t0x2", 0x02},
      {"0X22", 0x22},        {"0x2A", 0x22},        {"0x2a", 0x22},
      {"0x", 0x00},          {"0xg", 0x00},         {"0x 1", 0x00},
      {"0x0x1", 0x00},       {"27", 0x27},          {"+0x2", 0x02},
      {"-0x1", 0x37},        {" -0x2", 0x36},       {"0x1ffffffffffffffff", 0x37},
      {"0x00000021", 0x21},  {"x1", kUnreadable},   {"junk", kUnreadable},
      {"", kUnreadable},
  };
  for (const auto& c : kCases) {
    const std::string value(c.text);
    EXPECT_EQ(ParseDosAttrib(value), c.attributes) << "'" << c.text << "'";
    EXPECT_EQ(ParseDosAttrib(value + '\0'), c.attributes) << "'" << c.text << "' and its zero";
  }
}

TEST(ParseDosAttrib, WhatCannotBeRead) {
  static const struct {
    std::string_view what;
    std::string_view hex;
    std::optional<uint8_t> attributes;
  } kCases[] = {
      {"empty value", "", kUnreadable},
      {"empty text", "00", kUnreadable},
      {"no digit at all", "6a756e6b", kUnreadable},
      {"blanks alone", "2020", kUnreadable},
      {"a sign alone", "2d", kUnreadable},
      {"a zero byte after the text's zero byte: binary, too short", "3078320000", kUnreadable},
      {"version 5 one byte short", "00000500050000001100000027000000e98437827e93dd", kUnreadable},
      {"version 5 cut before attrib", "00000500050000001100", kUnreadable},
      {"version without level", "00000500", kUnreadable},
      {"version 3 cut short after attrib (smbd shows N)",
       "307832370000030003000000010000002700000000000000", kUnreadable},
      {"version 4 cut inside create_time", "000004000400000011000000270000000000000000000000e984",
       kUnreadable},
      {"version 2 with no zero byte to end its name",
       "3078323700000200020000000000000027000000000000000000000000000000"
       "0000000000000000e98437827e93dd0100000000000000000000000000000000"
       "4d",
       kUnreadable},
      {"version 6 (smbd shows N)", "00000600060000001100000027000000e98437827e93dd01", kUnreadable},
      {"version 0", "00000000000000001100000027000000e98437827e93dd01", kUnreadable},
      {"version FFFF in binary", "0000ffffffff00001100000027000000e98437827e93dd01", kUnreadable},
      {"level not the version", "00000500040000001100000027000000e98437827e93dd01", kUnreadable},
      {"bytes after a whole version 5 body are ignored, as by smbd",
       "00000500050000001100000001000000e98437827e93dd01deadbeef", 0x01},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseDosAttrib(FromHex(c.hex)), c.attributes) << c.what << ": " << c.hex;
  }
}

}  // namespace
}  // namespace tidewell
