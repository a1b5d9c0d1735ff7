// The log's lines as the tests expect them, byte for byte, each with its
// CR LF: every test builds the log lines it expects from these, and the
// checks and tools in other languages (the package checks, the fault sweep,
// the benchmark and its floor) take theirs from tidewell_log_lines
// (log_lines_main.cpp), which prints these. A change of a line's form is
// made in src/driver/log_format.* and its test, here and in the manual,
// and nowhere else. Written out rather than taken from the program, so that
// a wrong line fails.
#ifndef TIDEWELL_TESTS_EXPECTED_LOG_H_
#define TIDEWELL_TESTS_EXPECTED_LOG_H_

#include <string>
#include <string_view>

namespace tidewell::expected {

// The log's separator line with its line end, in code page 437.
inline const std::string kSeparatorLine = "\xC4[\xFE]\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\n";

// The separator's text as a UTF-8 terminal shows it, or as iconv -f CP437
// turns it, without its line end.
inline const std::string kSeparatorUtf8 =
    "\xE2\x94\x80[\xE2\x96\xA0]\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\x80";

/// The block's first line; `clock` as "12-22-2026 @ 09:30:00".
inline std::string HeaderLine(std::string_view clock) {
  return "* TideWell Runtime : " + std::string(clock) + "\r\n";
}

/// The retention line; `days_and_source` as "30 (default)" or
/// "7 (from commandline)".
inline std::string RetentionLine(std::string_view days_and_source) {
  return "* Maximum Days Before Deletion : " + std::string(days_and_source) + "\r\n";
}

// What the deletion line starts with, before the name.
inline const std::string kKilledLabel = "- Killed : ";

/// The deletion line up to its date: the name, or the name as the screen
/// escapes it when `shown` is given, and the blanks that fill 13 columns
/// with the name itself.
inline std::string KilledLineStart(std::string_view name, std::string_view shown = {}) {
  const size_t blanks = name.size() < 13 ? 13 - name.size() : 0;
  return kKilledLabel + std::string(shown.empty() ? name : shown) + std::string(blanks, ' ');
}

/// The deletion line: the name and blanks, then the date as the listing
/// shows it and the age in days, in BASIC's form of a number: its sign or a
/// blank before it. With `shown`, the name as the screen escapes it.
inline std::string KilledLine(std::string_view name, std::string_view date, int days,
                              std::string_view shown = {}) {
  return KilledLineStart(name, shown) + std::string(date) + (days < 0 ? " " : "  ") +
         std::to_string(days) + " Days Old\r\n";
}

// What the line of a file the run left starts with, before the name.
inline const std::string kLeftLabel = "- Left : ";

/// The line of a file old enough that the run left: as the deletion line
/// up to its age, under its own label (so the date stands in column 23),
/// then why after "Days Old, ": "kept: read-only", "in use by another
/// program, not removed (Permission denied)".
inline std::string LeftLine(std::string_view name, std::string_view date, int days,
                            std::string_view why) {
  const size_t blanks = name.size() < 13 ? 13 - name.size() : 0;
  return kLeftLabel + std::string(name) + std::string(blanks, ' ') + std::string(date) +
         (days < 0 ? " " : "  ") + std::to_string(days) + " Days Old, " + std::string(why) + "\r\n";
}

/// The line before the summary of a run that its cap held back, with what
/// standard error said after "tidewell: ".
inline std::string HeldLine(std::string_view why) {
  return "+ Held : " + std::string(why) + "\r\n";
}

/// The last line of a stopped run's block, with what standard error said
/// after "tidewell: ": "MAIL1.DAT: read-only, not removed (Path/File access
/// error)".
inline std::string StoppedLine(std::string_view why) {
  return "* TideWell Stopped : " + std::string(why) + "\r\n";
}

/// The summary line with its counts as written, "1/12", or such as a test
/// garbles, "0/x".
inline std::string TotalLine(std::string_view counts) {
  return "+ Total " + std::string(counts) + " deleted this run\r\n";
}

/// The summary line of a run that deleted `deleted` of the `found` files.
inline std::string TotalLine(int deleted, int found) {
  return TotalLine(std::to_string(deleted) + "/" + std::to_string(found));
}

/// The block's last line before the separator.
inline std::string EndLine(std::string_view clock) {
  return "* TideWell Endtime : " + std::string(clock) + "\r\n";
}

/// The header and retention lines, as a run leaves them before its first
/// deletion.
inline std::string BlockStart(std::string_view clock, std::string_view days_and_source) {
  return HeaderLine(clock) + RetentionLine(days_and_source);
}

/// One whole block, from its header to its separator.
inline std::string LogBlock(std::string_view runtime, std::string_view days_and_source,
                            std::string_view deletions, std::string_view total,
                            std::string_view endtime) {
  return BlockStart(runtime, days_and_source) + std::string(deletions) + std::string(total) +
         EndLine(endtime) + kSeparatorLine;
}

// The clock lines' date and time under the fake platform's clock as it
// starts.
inline const std::string kFakeClock = "12-22-2026 @ 09:30:00";

/// The header and retention lines of a run over the fake platform.
inline std::string FakeBlockStart(std::string_view days_and_source) {
  return BlockStart(kFakeClock, days_and_source);
}

/// One whole block of a run over the fake platform that deleted `deleted`
/// of `found` files.
inline std::string FakeBlock(std::string_view days_and_source, std::string_view deletions,
                             int deleted, int found) {
  return LogBlock(kFakeClock, days_and_source, deletions, TotalLine(deleted, found), kFakeClock);
}

/// Log lines as the dry run shows them: each one after "  | ".
inline std::string PreviewLines(std::string_view lines) {
  std::string shown;
  size_t start = 0;
  while (start < lines.size()) {
    const size_t end = lines.find('\n', start);
    const size_t next = end == std::string_view::npos ? lines.size() : end + 1;
    shown += "  | ";
    shown += lines.substr(start, next - start);
    start = next;
  }
  return shown;
}

/// Log lines with each CR LF made an LF alone, as an editor on Unix or
/// dos2unix leaves them.
inline std::string UnixLineEnds(std::string_view lines) {
  std::string unix_form;
  for (size_t at = 0; at < lines.size(); ++at) {
    if (lines[at] == '\r' && at + 1 < lines.size() && lines[at + 1] == '\n') continue;
    unix_form += lines[at];
  }
  return unix_form;
}

}  // namespace tidewell::expected

#endif  // TIDEWELL_TESTS_EXPECTED_LOG_H_
