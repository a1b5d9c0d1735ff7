#include "dos/cp437.h"

#include <algorithm>
#include <cstdint>

namespace tidewell {
namespace {

// Unicode code points of the bytes 80h to FFh.
constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The byte of one character, -1 for a character that code page 437 has not.
int Cp437ByteOf(char16_t unit) {
  if (unit < 0x80) return unit;
  const char16_t* const end = kUpperHalf + 128;
  const char16_t* const found = std::find(kUpperHalf, end, unit);
  return found == end ? -1 : static_cast<int>(0x80 + (found - kUpperHalf));
}

}  // namespace

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size(); ++at) {
    // A run of ASCII, most of any text, goes over as it stands, at once.
    size_t ascii = at;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    text.append(bytes.substr(at, ascii - at));
    if (ascii == bytes.size()) break;
    at = ascii;
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const char16_t point = kUpperHalf[byte - 0x80];
    if (point < 0x800) {
      text += static_cast<char>(0xC0 | (point >> 6));
    } else {
      text += static_cast<char>(0xE0 | (point >> 12));
      text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    }
    text += static_cast<char>(0x80 | (point & 0x3F));
  }
  return text;
}

std::u16string Cp437ToUtf16(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += byte < 0x80 ? static_cast<char16_t>(byte) : kUpperHalf[byte - 0x80];
  }
  return text;
}

bool Utf16ToCp437(std::u16string_view text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.size());
  for (char16_t unit : text) {
    const int byte = Cp437ByteOf(unit);
    if (byte < 0) return false;
    bytes += static_cast<char>(byte);
  }
  return true;
}

std::string Utf16ToCp437OrQuestionMarks(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t unit : text) {
    const int byte = Cp437ByteOf(unit);
    bytes += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return bytes;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      bytes += text[i++];
      continue;
    }
    // Only the two- and three-byte forms reach code page 437's characters;
    // a longer or broken sequence is one unknown character.
    const size_t length = lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : 0;
    uint32_t point = length == 2 ? lead & 0x1Fu : lead & 0x0Fu;
    size_t taken = 1;
    while (length > 0 && taken < length && i + taken < text.size() &&
           (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3Fu);
      ++taken;
    }
    // A three-byte form of what two bytes spell is overlong, no UTF-8: one
    // unknown character, as a two-byte overlong (C0h, C1h) is. What comes out
    // is a byte from 80h up besides: a sequence that spells a control
    // character the long way is no way to slip one in.
    const bool whole = length > 0 && taken == length && !(length == 3 && point < 0x800);
    const int byte = whole ? Cp437ByteOf(static_cast<char16_t>(point)) : -1;
    bytes.push_back(byte >= 0x80 ? static_cast<char>(byte) : '?');
    // The rest of a four-byte form belongs to the same unknown character.
    if (lead >= 0xF0) {
      while (i + taken < text.size() &&
             (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
        ++taken;
      }
    }
    i += taken;
  }
  return bytes;
}

}  // namespace tidewell
