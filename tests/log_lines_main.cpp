// tidewell_log_lines: prints one log line from tests/expected_log.h, byte
// for byte with its CR LF (without it after -n), for the checks and tools
// written in other languages (the package checks, the fault sweep, the
// benchmark and its floor): they take their lines, and the patterns they
// read lines with, from here, so that a line's form is spelt only in
// tests/expected_log.h. A test tool, not part of the program.
//
//   tidewell_log_lines [-n] killed NAME DATE AGE
//   tidewell_log_lines [-n] killed-start NAME
//   tidewell_log_lines [-n] left NAME DATE AGE WHY
//   tidewell_log_lines [-n] total DELETED FOUND
//   tidewell_log_lines [-n] header CLOCK | end CLOCK
//   tidewell_log_lines [-n] retention DAYS_AND_SOURCE
//   tidewell_log_lines [-n] held WHY | stopped WHY
//   tidewell_log_lines [-n] separator
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "expected_log.h"

namespace {

namespace expected = tidewell::expected;

std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The line that `words` ask for ("killed", "MAIL1.DAT", ...), or nothing
// when they ask for none.
std::optional<std::string> LineOf(const std::vector<std::string_view>& words) {
  if (words.empty()) return std::nullopt;
  const std::string_view kind = words[0];
  const size_t given = words.size() - 1;
  if (kind == "killed" && given == 3) {
    const std::optional<int> age = Number(words[3]);
    if (age) return expected::KilledLine(words[1], words[2], *age);
  } else if (kind == "killed-start" && given == 1) {
    return expected::KilledLineStart(words[1]);
  } else if (kind == "left" && given == 4) {
    const std::optional<int> age = Number(words[3]);
    if (age) return expected::LeftLine(words[1], words[2], *age, words[4]);
  } else if (kind == "total" && given == 2) {
    const std::optional<int> deleted = Number(words[1]);
    const std::optional<int> found = Number(words[2]);
    if (deleted && found) return expected::TotalLine(*deleted, *found);
  } else if (kind == "header" && given == 1) {
    return expected::HeaderLine(words[1]);
  } else if (kind == "end" && given == 1) {
    return expected::EndLine(words[1]);
  } else if (kind == "retention" && given == 1) {
    return expected::RetentionLine(words[1]);
  } else if (kind == "held" && given == 1) {
    return expected::HeldLine(words[1]);
  } else if (kind == "stopped" && given == 1) {
    return expected::StoppedLine(words[1]);
  } else if (kind == "separator" && given == 0) {
    return expected::kSeparatorLine;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> words(argv + 1, argv + argc);
  const bool without_line_end = !words.empty() && words[0] == "-n";
  if (without_line_end) words.erase(words.begin());
  std::optional<std::string> line = LineOf(words);
  if (!line) {
    std::fputs(
        "usage: tidewell_log_lines [-n] killed NAME DATE AGE | killed-start NAME |\n"
        "  left NAME DATE AGE WHY | total DELETED FOUND | header CLOCK | end CLOCK |\n"
        "  retention DAYS_AND_SOURCE | held WHY | stopped WHY | separator\n",
        stderr);
    return 2;
  }
  if (without_line_end && line->ends_with("\r\n")) line->resize(line->size() - 2);
  return std::fwrite(line->data(), 1, line->size(), stdout) == line->size() &&
                 std::fflush(stdout) == 0
             ? 0
             : 1;
}
