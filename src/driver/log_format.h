// The run log's form: its name, the lines of a run's block and their
// labels, the end-of-file mark, the builders of each line's bytes from what
// it prints, and the predicates that tell a line of each form. The run's
// log (run_log.cpp) writes every line through the builders; --history's
// reader (log_reader.cpp) tells every line through the predicates, so that
// what is written and what is read back are spelt in one place.
//
// A block, as the DOS program wrote it and as this program writes it:
//
//   * TideWell Runtime : 12-22-2026 @ 03:00:01
//   * Maximum Days Before Deletion : 30 (default)
//   - Killed : MAIL12.DAT   11-20-2026  32 Days Old
//   + Total 1/12 deleted this run
//   * TideWell Endtime : 12-22-2026 @ 03:00:02
//   C4h [ FEh ] and seven C4h: the separator
//
// each line ended by CR LF. This program adds lines of its own ("- Left : ",
// "+ Held : ", "* TideWell Stopped : ") in the same style.
#ifndef TIDEWELL_DRIVER_LOG_FORMAT_H_
#define TIDEWELL_DRIVER_LOG_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tidewell {

inline constexpr std::string_view kRunLogName = "TideWell.Log";
/// The end-of-file mark (1Ah) that DOS programs and editors leave where the
/// text ends; a run's block goes in its place.
inline constexpr char kEndOfFileMark = '\x1A';

/// The line that ends a run's block, in code page 437.
inline constexpr std::string_view kSeparatorLine = "\xC4[\xFE]\xC4\xC4\xC4\xC4\xC4\xC4\xC4";
/// The separator as a log converted to UTF-8 (iconv -f CP437) has it.
inline constexpr std::string_view kSeparatorUtf8 =
    "\xE2\x94\x80[\xE2\x96\xA0]\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\x80";

// The labels that tell each line. The clock lines: a label and
// "MM-DD-YYYY @ HH:MM:SS".
inline constexpr std::string_view kHeaderLabel = "* TideWell Runtime : ";
inline constexpr std::string_view kEndLabel = "* TideWell Endtime : ";
inline constexpr size_t kClockFormSize = 21;
// The retention's label, its days in the print-number form (a blank or a
// minus, the digits and a blank), and where they came from.
inline constexpr std::string_view kRetentionLabel = "* Maximum Days Before Deletion :";
inline constexpr std::string_view kRetentionDefault = "(default)";
inline constexpr std::string_view kRetentionGiven = "(from commandline)";
// A deletion: "- Killed : NAME DATE AGE Days Old", the date in column 25.
inline constexpr std::string_view kDeletionLabel = "- Killed : ";
inline constexpr std::string_view kDeletionEnd = "Days Old";
// A file old enough that the run left, and why: "- Left : MAIL7.DAT
// 11-20-2026  32 Days Old, kept: read-only".
inline constexpr std::string_view kLeftLabel = "- Left : ";
inline constexpr std::string_view kLeftReasonMark = "Days Old, ";
// Before the summary, a run that its cap held back: "+ Held : 1687 of
// 2000 mail files would be deleted, ...; nothing deleted".
inline constexpr std::string_view kHeldLabel = "+ Held : ";
// The last line of the block of a run that stopped, in place of its
// summary: what standard error said of the stop.
inline constexpr std::string_view kStoppedLabel = "* TideWell Stopped : ";
// The summary: "+ Total DELETED/FOUND deleted this run".
inline constexpr std::string_view kSummaryLabel = "+ Total ";
inline constexpr std::string_view kSummaryEnd = " deleted this run";

/// No line of a run is longer, its line end included; the words of the
/// lines this program adds are cut to fit.
inline constexpr size_t kLongestLogLine = 256;

// The builders: each adds the bytes of one line, without its line end, to
// `line`, from what that line prints. A line is made in the string the log
// writes from, with no text of its own.
void AddHeaderLine(std::string& line, const ClockReading& now);
/// "(from commandline)" when the command tail gave the days.
void AddRetentionLine(std::string& line, int32_t days, bool from_command_tail);
void AddDeletionLine(std::string& line, std::string_view name, std::string_view date_text,
                     int32_t age);
void AddLeftLine(std::string& line, std::string_view name, std::string_view date_text, int32_t age,
                 std::string_view why);
void AddHeldLine(std::string& line, std::string_view why);
void AddStoppedLine(std::string& line, std::string_view why);
void AddSummaryLine(std::string& line, int32_t deleted, int32_t found);
void AddEndLine(std::string& line, const ClockReading& now);
void AddSeparatorLine(std::string& line);

/// The blanks after a name that fill 13 columns with it, so that the date
/// of a deletion line stands in column 25 (and of a left one in 23).
std::string_view NameBlanks(std::string_view name);

// The predicates: each tells a line of one form, its line end taken off.
bool IsHeaderLine(std::string_view line);
bool IsEndLine(std::string_view line);
/// The "MM-DD-YYYY @ HH:MM:SS" of a header or end line.
inline std::string_view ClockOfLine(std::string_view line) {
  return line.substr(line.size() - kClockFormSize);
}
inline bool IsDeletionLine(std::string_view line) {
  return line.starts_with(kDeletionLabel) && line.ends_with(kDeletionEnd);
}
inline bool IsLeftLine(std::string_view line) {
  return line.starts_with(kLeftLabel) && line.find(kLeftReasonMark) != std::string_view::npos;
}
inline bool IsHeldLine(std::string_view line) { return line.starts_with(kHeldLabel); }
inline bool IsStoppedLine(std::string_view line) { return line.starts_with(kStoppedLabel); }
/// Either form of the separator.
inline bool IsSeparatorLine(std::string_view line) {
  return line == kSeparatorLine || line == kSeparatorUtf8;
}

/// What a retention line says.
struct RetentionOfLine {
  int64_t days = 0;
  bool given = false;  // "(from commandline)" rather than "(default)"
};
std::optional<RetentionOfLine> ReadRetentionLine(std::string_view line);

/// What a summary line says, its counts of 1 to 10 digits.
struct SummaryOfLine {
  int64_t deleted = 0;
  int64_t found = 0;
};
std::optional<SummaryOfLine> ReadSummaryLine(std::string_view line);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_LOG_FORMAT_H_
