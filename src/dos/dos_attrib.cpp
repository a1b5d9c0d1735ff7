#include "dos/dos_attrib.h"

#include <cstddef>
#include <cstdint>

namespace tidewell {
namespace {

// The layout relied on, from Samba's librpc/idl/xattr.idl (xattr_DOSATTRIB,
// xattr_DosInfo1 to xattr_DosInfo5) and its hand-written marshalling in
// librpc/ndr/ndr_xattr.c, checked against values that Samba 4.17.12 wrote
// and read back (tests/dos/dos_attrib_test.cpp).
//
// The value starts with a text and its zero byte. When nothing follows the
// zero byte (or there is none, as Wine writes it), the text is the whole
// value: `0x` and the attributes in hex. Otherwise the value is the NDR
// encoding of the rest of xattr_DOSATTRIB: little-endian, each field
// aligned to its own size counted from the value's first byte, 64-bit
// fields (udlong, NTTIME) to 4 only:
//
//   text       "0x" and hex digits for versions 1 to 3, empty for 4 and 5
//   pad to 2
//   version    uint16
//   level      uint16, the union's switch, which Samba writes equal to it
//   pad to 4
//   body       by version; the offset of attrib and the length up to the
//              end of the last fixed field:
//     1  attrib, ea_size, size, alloc_size, create_time, change_time
//        attrib at 0, 40 bytes
//     2  flags, attrib, ea_size, size, alloc_size, create_time,
//        change_time, write_time, then a name in UTF-8 and its zero byte
//        attrib at 4, 52 bytes and the name
//     3  valid_flags, attrib, ea_size, size, alloc_size, create_time,
//        change_time
//        attrib at 4, 44 bytes
//     4  valid_flags, attrib, itime, create_time
//        attrib at 4, 24 bytes
//     5  valid_flags, attrib, create_time
//        attrib at 4, 16 bytes
//
// Versions 1 and 2 come from Samba 4's old file server; Samba's own reader
// still takes them from user.DOSATTRIB, so they are read here too. Samba's
// reader takes attrib whatever valid_flags says, as a client of the share
// sees it, and so does this one; it does not check padding either, nor
// what may follow the body.
struct BodyLayout {
  size_t attrib_offset;
  size_t length;
  bool name_follows;
};

std::optional<BodyLayout> LayoutOf(uint16_t version) {
  switch (version) {
    case 1:
      return BodyLayout{0, 40, false};
    case 2:
      return BodyLayout{4, 52, true};
    case 3:
      return BodyLayout{4, 44, false};
    case 4:
      return BodyLayout{4, 24, false};
    case 5:
      return BodyLayout{4, 16, false};
    default:
      return std::nullopt;
  }
}

size_t AlignUp(size_t offset, size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

uint16_t Uint16At(std::string_view bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                               static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

uint32_t Uint32At(std::string_view bytes, size_t offset) {
  uint32_t word = 0;
  for (size_t i = 4; i-- > 0;) {
    word = word << 8 | static_cast<uint8_t>(bytes[offset + i]);
  }
  return word;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The hex text as Samba's reader takes it, with sscanf "%x" of the C
// library it runs on (glibc), so that a file is kept exactly when a client
// of the share sees its mark: blanks before it, a sign, "0x" or not, and
// text after the digits are all taken; "0x" with no digit after it is 0;
// digits past 64 bits give all bits set, and of a longer number the low 32
// bits count (0x100000001 is 1). A text with no digit at all is no value.
std::optional<uint32_t> HexText(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  bool digits = false;
  if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    at += 2;
    digits = true;  // its 0 is a number by itself
  }
  uint64_t value = 0;
  bool overflow = false;
  for (; at < text.size() && HexDigit(text[at]) >= 0; ++at) {
    digits = true;
    if (value > UINT64_MAX >> 4) overflow = true;
    value = value << 4 | static_cast<uint64_t>(HexDigit(text[at]));
  }
  if (!digits) return std::nullopt;
  if (overflow) {
    value = UINT64_MAX;
  } else if (negative) {
    value = 0 - value;
  }
  return static_cast<uint32_t>(value);
}

std::optional<uint32_t> BinaryAttrib(std::string_view value, size_t after_text) {
  const size_t version_at = AlignUp(after_text, 2);
  if (value.size() < version_at + 4) return std::nullopt;
  const uint16_t version = Uint16At(value, version_at);
  if (Uint16At(value, version_at + 2) != version) return std::nullopt;
  const std::optional<BodyLayout> layout = LayoutOf(version);
  if (!layout) return std::nullopt;
  const size_t body_at = AlignUp(version_at + 4, 4);
  if (value.size() < body_at + layout->length) return std::nullopt;
  if (layout->name_follows &&
      value.find('\0', body_at + layout->length) == std::string_view::npos) {
    return std::nullopt;
  }
  return Uint32At(value, body_at + layout->attrib_offset);
}

}  // namespace

std::optional<uint8_t> ParseDosAttrib(std::string_view value) {
  const size_t zero = value.find('\0');
  const bool text_alone = zero == std::string_view::npos || zero + 1 == value.size();
  const std::optional<uint32_t> attrib =
      text_alone ? HexText(value.substr(0, zero)) : BinaryAttrib(value, zero + 1);
  if (!attrib) return std::nullopt;
  return static_cast<uint8_t>(*attrib & kDosAttribBits);
}

}  // namespace tidewell
