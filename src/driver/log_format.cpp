#include "driver/log_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "dos/ascii.h"
#include "text/clock_text.h"
#include "text/number_text.h"
#include "text/output.h"
#include "text/quoting.h"

namespace tidewell {
namespace {

void AddClockLine(std::string& line, std::string_view label, const ClockReading& now) {
  line += label;
  line += ClockDateText(now);
  line += " @ ";
  line += ClockTimeText(now);
}

// Adds the words of a line this program adds, its control characters
// escaped, cut to `room` bytes.
void AddLineWords(std::string& line, std::string_view words, size_t room) {
  std::string text = EscapeControls(words);
  if (text.size() > room) text.resize(room);
  line += text;
}

// The room left for the words after `used` bytes of a line with its line
// end.
size_t RoomAfter(size_t used) {
  return kLongestLogLine - std::min(used + kLineEnd.size(), kLongestLogLine);
}

// Eight bytes of a form, '9' where a digit stands, as masks over the word
// that the bytes load into: eight bytes are looked at in a few operations.
struct WordForm {
  uint64_t digit_high = 0;   // 0xF0 at each digit
  uint64_t digit_three = 0;  // 0x30 at each digit
  uint64_t digit_six = 0;    // 0x06 at each digit
  uint64_t other = 0;        // 0xFF at each byte that is not a digit
  uint64_t other_bytes = 0;  // those bytes themselves
};

constexpr WordForm FormOf(std::string_view form) {
  WordForm word;
  for (size_t i = 0; i < sizeof(uint64_t); ++i) {
    const size_t place = std::endian::native == std::endian::little ? i : 7 - i;
    const auto at = [place](unsigned byte) { return uint64_t{byte} << (8 * place); };
    if (form[i] == '9') {
      word.digit_high |= at(0xF0);
      word.digit_three |= at(0x30);
      word.digit_six |= at(0x06);
    } else {
      word.other |= at(0xFF);
      word.other_bytes |= at(static_cast<unsigned char>(form[i]));
    }
  }
  return word;
}

// True when the eight bytes at `at` are of `form`. A digit has 3 in its high
// half and at most 9 in its low half, so that adding 6 leaves the 3; a byte
// of 3 in its high half carries nothing into the next when 6 is added.
bool HasWordForm(const char* at, const WordForm& form) {
  uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return (word & form.other) == form.other_bytes && (word & form.digit_high) == form.digit_three &&
         ((word + form.digit_six) & form.digit_high) == form.digit_three;
}

// "MM-DD-YYYY @ HH:MM:SS" in three words, the last two overlapping.
constexpr WordForm kClockStart = FormOf("99-99-99");
constexpr WordForm kClockMiddle = FormOf("99 @ 99:");
constexpr WordForm kClockEnd = FormOf("99:99:99");

// True when `line` is `label` and then "MM-DD-YYYY @ HH:MM:SS".
bool IsClockLine(std::string_view line, std::string_view label) {
  if (line.size() != label.size() + kClockFormSize || !line.starts_with(label)) return false;
  const char* at = line.data() + label.size();
  return HasWordForm(at, kClockStart) && HasWordForm(at + 8, kClockMiddle) &&
         HasWordForm(at + 13, kClockEnd);
}

// Takes the digits at the start of `text` (1 to 10 of them) as a count.
std::optional<int64_t> TakeCount(std::string_view& text) {
  size_t digits = 0;
  int64_t value = 0;
  for (; digits < text.size() && digits <= 10 && IsAsciiDigit(text[digits]); ++digits) {
    value = value * 10 + (text[digits] - '0');
  }
  if (digits == 0 || digits > 10) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

}  // namespace

void AddHeaderLine(std::string& line, const ClockReading& now) {
  AddClockLine(line, kHeaderLabel, now);
}

void AddRetentionLine(std::string& line, int32_t days, bool from_command_tail) {
  line += kRetentionLabel;
  line += PrintNumberForm(days);
  line += from_command_tail ? kRetentionGiven : kRetentionDefault;
}

std::string_view NameBlanks(std::string_view name) {
  constexpr std::string_view kNameColumns = "             ";
  return kNameColumns.substr(std::min(name.size(), kNameColumns.size()));
}

void AddDeletionLine(std::string& line, std::string_view name, std::string_view date_text,
                     int32_t age) {
  std::array<char, kNumberTextRoom> age_text{};
  const std::string_view age_words(age_text.data(), PutNumberText(age, age_text.data()));
  // Every removal writes one: its parts are copied into room made once.
  const std::string_view parts[] = {kDeletionLabel, name, NameBlanks(name), date_text, " ",
                                    age_words,      " ",  kDeletionEnd};
  size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  const size_t start = line.size();
  line.resize(start + size);
  char* at = line.data() + start;
  for (const std::string_view part : parts) at = std::copy(part.begin(), part.end(), at);
}

void AddLeftLine(std::string& line, std::string_view name, std::string_view date_text, int32_t age,
                 std::string_view why) {
  const size_t start = line.size();
  line += kLeftLabel;
  line += name;
  line += NameBlanks(name);
  line += date_text;
  line += ' ';
  line += PrintNumberForm(age);
  line += kLeftReasonMark;
  AddLineWords(line, why, RoomAfter(line.size() - start));
}

void AddHeldLine(std::string& line, std::string_view why) {
  line += kHeldLabel;
  AddLineWords(line, why, RoomAfter(kHeldLabel.size()));
}

void AddStoppedLine(std::string& line, std::string_view why) {
  line += kStoppedLabel;
  AddLineWords(line, why, RoomAfter(kStoppedLabel.size()));
}

void AddSummaryLine(std::string& line, int32_t deleted, int32_t found) {
  line += kSummaryLabel;
  line += TrimmedNumberText(deleted);
  line += '/';
  line += TrimmedNumberText(found);
  line += kSummaryEnd;
}

void AddEndLine(std::string& line, const ClockReading& now) { AddClockLine(line, kEndLabel, now); }

void AddSeparatorLine(std::string& line) { line += kSeparatorLine; }

bool IsHeaderLine(std::string_view line) { return IsClockLine(line, kHeaderLabel); }

bool IsEndLine(std::string_view line) { return IsClockLine(line, kEndLabel); }

std::optional<RetentionOfLine> ReadRetentionLine(std::string_view line) {
  if (!line.starts_with(kRetentionLabel)) return std::nullopt;
  // The print-number form: a blank or a minus, digits and a blank.
  std::string_view rest = line.substr(kRetentionLabel.size());
  const bool negative = rest.starts_with('-');
  if (rest.empty() || (!negative && rest.front() != ' ')) return std::nullopt;
  rest.remove_prefix(1);
  const std::optional<int64_t> days = TakeCount(rest);
  if (!days || !rest.starts_with(' ')) return std::nullopt;
  rest.remove_prefix(1);
  const bool given = rest == kRetentionGiven;
  if (!given && rest != kRetentionDefault) return std::nullopt;
  return RetentionOfLine{negative ? -*days : *days, given};
}

std::optional<SummaryOfLine> ReadSummaryLine(std::string_view line) {
  if (!line.starts_with(kSummaryLabel) || !line.ends_with(kSummaryEnd)) return std::nullopt;
  std::string_view rest = line.substr(kSummaryLabel.size());
  rest.remove_suffix(kSummaryEnd.size());
  const std::optional<int64_t> deleted = TakeCount(rest);
  std::optional<int64_t> found;
  if (deleted && rest.starts_with('/')) {
    rest.remove_prefix(1);
    found = TakeCount(rest);
  }
  if (!found || !rest.empty()) return std::nullopt;
  return SummaryOfLine{*deleted, *found};
}

}  // namespace tidewell
