/*
 * Feeds ParseDosAttrib two tables of raw attribute values written as hex, one mostly of values it
 * must read and one mostly of values it must turn down. Each row goes through FromHex into bytes,
 * and the outcome is compared as an optional, so attributes of 0x00 and a value that cannot be
 * read stay different results. Both the text form, such as 0x2, and the binary versions are
 * covered, along with cut and overlong values. The rows share no state, so their order does not
 * matter.
 */
#include "platform/dos_attrib.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {
namespace {

// Takes two digits at a time, so a digit left over at an odd length is dropped and an empty string
// gives no bytes. The result may hold zero bytes, which the binary rows need: 307832 becomes the
// three characters 0x2, and 00 becomes one zero byte.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    // The radix is given, so the pair 27 is read as 39 and not as decimal. A pair such as zz makes
    // stoi throw, which fails the test instead of feeding it wrong bytes.
    bytes.push_back(static_cast<char>(
        std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Names the empty optional for the rows where nothing can be read; a plain 0 would mean a value
// that was read and has no attribute set.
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
  // In the +r row 0500 is version 5, 05000000 the level that repeats it, 11000000 the valid flags
  // and 01000000 the attributes, each with its low byte first, hence 0x01.
  static const struct {
    std::string_view source;
    std::string_view hex;
    // Only the bits of 27h are expected back: A7h loses 80h, 37h loses 10h, and both give 27h.
    std::optional<uint8_t> attributes;
  } kCases[] = {
      {"smbd setmode +r", "00000500050000001100000001000000e98437827e93dd01",
       0x01},
      {"smbd setmode +h", "00000500050000001100000002000000e98437827e93dd01",
       0x02},
      {"smbd setmode +s", "00000500050000001100000004000000e98437827e93dd01",
       0x04},
      {"smbd setmode +a", "00000500050000001100000020000000e98437827e93dd01",
       0x20},
      {"smbd setmode +rhsa", "00000500050000001100000027000000e98437827e93dd01",
       0x27},
      {"smbd setmode +r, then -r",
       "00000500050000001100000000000000e98437827e93dd01", 0x00},
      {"ndr version 4",
       "000004000400000011000000270000000000000000000000e98437827e93dd01",
       0x27},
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
      {"ndr version 5, normal (80h) only",
       "00000500050000001100000080000000e98437827e93dd01", 0x00},
      {"ndr version 5, 0A7h: only the DOS bits",
       "000005000500000011000000a7000000e98437827e93dd01", 0x27},
      {"ndr version 5, directory bit on a file: smbd shows it, the mode "
       "decides here",
       "00000500050000001100000037000000e98437827e93dd01", 0x27},
      {"wine attrib +h", "307832", 0x02},
      {"wine attrib +s", "307834", 0x04},
      {"wine attrib +h, +s, +r one by one (read-only went to the mode)",
       "307836", 0x06},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseDosAttrib(FromHex(c.hex)), c.attributes)
        << c.source << ": " << c.hex;
  }
}

// Values just inside a limit stand beside those outside it. Eight digits are read, while nine,
// here 100000002h, would no longer fit 32 bits and would pass for 2 if cut. 0X2A is read too, and
// loses its 08h to give 22h.
TEST(ParseDosAttrib, WhatCannotBeRead) {
  static const struct {
    std::string_view what;
    std::string_view hex;
    std::optional<uint8_t> attributes;
  } kCases[] = {
      {"empty value", "", kUnreadable},
      {"empty text", "00", kUnreadable},
      {"0x without digits", "3078", kUnreadable},
      {"digits without 0x", "3237", kUnreadable},
      {"a blank before 0x", "20307832", kUnreadable},
      {"not a hex digit", "30783267", kUnreadable},
      {"text after the digits", "3078322c", kUnreadable},
      {"nine digits", "3078313030303030303032", kUnreadable},
      {"8 digits are fine", "30783030303030303231", 0x21},
      {"capital X and digits", "30583241", 0x22},
      {"a zero byte after the text's zero byte: binary, too short",
       "3078320000", kUnreadable},
      {"version 5 one byte short",
       "00000500050000001100000027000000e98437827e93dd", kUnreadable},
      {"version 5 cut before attrib", "00000500050000001100", kUnreadable},
      {"version without level", "00000500", kUnreadable},
      {"version 3 cut short after attrib (smbd shows N)",
       "307832370000030003000000010000002700000000000000", kUnreadable},
      {"version 4 cut inside create_time",
       "000004000400000011000000270000000000000000000000e984", kUnreadable},
      {"version 2 with no zero byte to end its name",
       "3078323700000200020000000000000027000000000000000000000000000000"
       "0000000000000000e98437827e93dd0100000000000000000000000000000000"
       "4d",
       kUnreadable},
      {"version 6 (smbd shows N)",
       "00000600060000001100000027000000e98437827e93dd01", kUnreadable},
      {"version 0", "00000000000000001100000027000000e98437827e93dd01",
       kUnreadable},
      {"version FFFF in binary",
       "0000ffffffff00001100000027000000e98437827e93dd01", kUnreadable},
      {"level not the version",
       "00000500040000001100000027000000e98437827e93dd01", kUnreadable},
      {"bytes after a whole version 5 body are ignored, as by smbd",
       "00000500050000001100000001000000e98437827e93dd01deadbeef", 0x01},
  };
  // An empty optional equals no value, not even 0x00, so a refusal cannot pass for a file without
  // attributes.
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseDosAttrib(FromHex(c.hex)), c.attributes)
        << c.what << ": " << c.hex;
  }
}

}  // namespace
}  // namespace tidewell
