#include "text/command_tail.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "dos/ascii.h"
#include "text/fatal_stop.h"

namespace tidewell {
namespace {

// Characters that a decimal number reads straight through.
bool IgnoredInsideNumber(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A "%" promises a 16-bit integer and a "&" a 32-bit one; a number written
// with a point or an exponent, or one too large, cannot keep that promise.
Stop CheckTypeSuffix(std::string_view text, size_t at, bool integer_form, double value) {
  if (at >= text.size()) return std::nullopt;
  const bool fits16 = integer_form && value >= -32768.0 && value <= 32767.0;
  const bool fits32 = integer_form && value >= -2147483648.0 && value <= 2147483647.0;
  if ((text[at] == '%' && !fits16) || (text[at] == '&' && !fits32)) {
    return FatalStop{
        kTypeMismatch,
        site::kNumberSuffix,
        {},
        std::string("the number does not fit the type that its \"") + text[at] + "\" asks for",
        {}};
  }
  return std::nullopt;
}

// The stop for a number too large for a double, or for its digits.
FatalStop TooLarge() {
  return FatalStop{kOverflow, site::kNumberTooLarge, {}, "number too large", {}};
}

// The number read, or the stop of its type suffix.
TailNumber Suffixed(std::string_view text, size_t at, bool integer_form, double value) {
  if (Stop stop = CheckTypeSuffix(text, at, integer_form, value)) return {0.0, std::move(stop)};
  return {value, std::nullopt};
}

int DigitValue(char c, int base) {
  int value = 99;
  if (IsAsciiDigit(c)) {
    value = c - '0';
  } else if (AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'F') {
    value = AsciiUpper(c) - 'A' + 10;
  }
  return value < base ? value : -1;
}

// The base that the letter after "&" names ("&H" 16, "&O" or none 8),
// `at` moved past that letter.
int RadixBase(std::string_view text, size_t& at) {
  if (at < text.size() && AsciiUpper(text[at]) == 'H') {
    ++at;
    return 16;
  }
  if (at < text.size() && AsciiUpper(text[at]) == 'O') ++at;
  return 8;
}

// "&H1E", "&O17" or "&17": no blanks inside, no sign, no point.
TailNumber ReadRadixNumber(std::string_view text, size_t at) {
  const int base = RadixBase(text, at);
  uint64_t value = 0;
  for (; at < text.size() && DigitValue(text[at], base) >= 0; ++at) {
    value = value * base + DigitValue(text[at], base);
    if (value > 0xFFFFFFFFu) return {0.0, TooLarge()};
  }
  // Up to FFFFh the digits are a 16-bit pattern, beyond it a 32-bit one.
  const double result =
      value <= 0xFFFFu ? static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(value)))
                       : static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(value)));
  return Suffixed(text, at, true, result);
}

// The digits of a decimal number as read so far: the first significant
// ones, the power of ten they are scaled by, and what was seen.
struct DecimalDigits {
  std::string digits;
  int64_t exponent = 0;
  bool seen_digit = false;
  bool seen_point = false;
};

// Steps over the characters that a decimal number reads straight through.
size_t SkipIgnored(std::string_view text, size_t at) {
  while (at < text.size() && IgnoredInsideNumber(text[at])) ++at;
  return at;
}

// An optional sign; true for "-".
bool ReadSign(std::string_view text, size_t& at) {
  if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return false;
  return text[at++] == '-';
}

// The digits and the point, up to the first character of neither.
size_t ReadMantissa(std::string_view text, size_t at, DecimalDigits& read) {
  // Only the first 18 significant digits count; later ones still scale.
  static constexpr size_t kSignificantDigits = 18;
  for (;; ++at) {
    at = SkipIgnored(text, at);
    if (at >= text.size()) break;
    const char c = text[at];
    if (c == '.' && !read.seen_point) {
      read.seen_point = true;
      continue;
    }
    if (!IsAsciiDigit(c)) break;
    read.seen_digit = true;
    if (read.digits.empty() && c == '0') {
      if (read.seen_point) --read.exponent;
    } else if (read.digits.size() < kSignificantDigits) {
      read.digits += c;
      if (read.seen_point) --read.exponent;
    } else if (!read.seen_point) {
      ++read.exponent;
    }
  }
  return at;
}

// The written exponent after its "E" or "D": sign and digits.
size_t ReadExponent(std::string_view text, size_t at, int64_t& exponent) {
  at = SkipIgnored(text, at);
  const bool negative = ReadSign(text, at);
  // Far past the range of a double; keeps the sum from overflowing.
  static constexpr int64_t kExponentCap = 100000;
  int64_t written = 0;
  for (; (at = SkipIgnored(text, at)) < text.size() && IsAsciiDigit(text[at]); ++at) {
    if (written < kExponentCap) written = written * 10 + (text[at] - '0');
  }
  exponent += negative ? -written : written;
  return at;
}

// The value of the digits: zero when they underflow, a stop when they
// overflow.
TailNumber DecimalValue(const DecimalDigits& read) {
  if (read.digits.empty()) return {};
  const std::string canonical = read.digits + "e" + std::to_string(read.exponent);
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    if (read.exponent > 0) return {0.0, TooLarge()};
    value = 0.0;
  }
  return {value, std::nullopt};
}

TailNumber ReadDecimalNumber(std::string_view text, size_t at) {
  const bool negative = ReadSign(text, at);
  DecimalDigits read;
  at = ReadMantissa(text, at, read);
  bool integer_form = !read.seen_point;
  if ((read.seen_digit || read.seen_point) && at < text.size() &&
      (AsciiUpper(text[at]) == 'E' || AsciiUpper(text[at]) == 'D')) {
    integer_form = false;
    at = ReadExponent(text, at + 1, read.exponent);
  }
  TailNumber number = DecimalValue(read);
  if (number.stop) return number;
  if (negative && !read.digits.empty()) number.value = -number.value;
  return Suffixed(text, at, integer_form, number.value);
}

}  // namespace

std::string NormalizeCommandTail(std::string_view raw) {
  const size_t end = raw.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string_view::npos) raw = raw.substr(0, end);
  const size_t start = raw.find_first_not_of(' ');
  std::string tail(start == std::string_view::npos ? std::string_view() : raw.substr(start));
  for (char& c : tail) c = AsciiUpper(c);
  return tail;
}

namespace {

// Where the number starts: past the blanks, tabs and line ends before it.
size_t PastBlanks(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) {
    ++at;
  }
  return at;
}

}  // namespace

TailNumber ReadNumber(std::string_view text) {
  size_t at = PastBlanks(text);
  if (at < text.size() && text[at] == '&') return ReadRadixNumber(text, at + 1);
  return ReadDecimalNumber(text, at);
}

bool BeginsWithNumber(std::string_view text) {
  size_t at = PastBlanks(text);
  (void)ReadSign(text, at);
  if (at < text.size() && text[at] == '&') {
    ++at;
    const int base = RadixBase(text, at);
    return at < text.size() && DigitValue(text[at], base) >= 0;
  }
  DecimalDigits read;
  ReadMantissa(text, at, read);
  return read.seen_digit;
}

WholeNumber RoundToWhole(double value) {
  // The default rounding mode is to nearest, ties to even.
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    return {0, FatalStop{kOverflow, site::kRounding, {}, "retention out of range", {}}};
  }
  return {static_cast<int32_t>(rounded), std::nullopt};
}

}  // namespace tidewell
