#include "driver/run_history.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dos/ascii.h"
#include "dos/dos_names.h"
#include "driver/fatal_report.h"
#include "driver/run_driver.h"
#include "driver/run_log.h"
#include "text/quoting.h"

namespace tidewell {
namespace {

constexpr std::string_view kHeaderLabel = "* TideWell Runtime : ";
constexpr std::string_view kRetentionLabel = "* Maximum Days Before Deletion :";
constexpr std::string_view kDeletionLabel = "- Killed : ";
constexpr std::string_view kDeletionEnd = "Days Old";
constexpr std::string_view kSummaryLabel = "+ Total ";
constexpr std::string_view kSummaryEnd = " deleted this run";
constexpr std::string_view kEndLabel = "* TideWell Endtime : ";
// The separator as a log converted to UTF-8 (iconv -f CP437) has it.
constexpr std::string_view kSeparatorUtf8 =
    "\xE2\x94\x80[\xE2\x96\xA0]\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\x80";
// Longer than any line a run writes (a deletion line is under 60 bytes);
// the rest of a longer line is not kept.
constexpr size_t kLongestLine = 256;

// True when `text` is `form` with a digit wherever the form has '9'.
bool HasForm(std::string_view text, std::string_view form) {
  if (text.size() != form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i) {
    if (form[i] == '9' ? !IsAsciiDigit(text[i]) : text[i] != form[i]) return false;
  }
  return true;
}

// The clock line's "MM-DD-YYYY @ HH:MM:SS" after its label, into `clock` as
// the date and time of the log's own form; false when the line is not of
// that form. Once a line: the text is put where the last one was.
bool TakeClock(std::string_view line, std::string_view label, std::string& clock) {
  if (!line.starts_with(label)) return false;
  const std::string_view rest = line.substr(label.size());
  if (!HasForm(rest, "99-99-9999 @ 99:99:99")) return false;
  clock.assign(rest.substr(0, 10));
  clock += ' ';
  clock += rest.substr(13);
  return true;
}

// Takes the digits at the start of `text` (1 to 10 of them) as a count.
std::optional<int64_t> TakeCount(std::string_view& text) {
  size_t digits = 0;
  while (digits < text.size() && IsAsciiDigit(text[digits])) ++digits;
  if (digits == 0 || digits > 10) return std::nullopt;
  int64_t value = 0;
  for (size_t i = 0; i < digits; ++i) value = value * 10 + (text[i] - '0');
  text.remove_prefix(digits);
  return value;
}

}  // namespace

void RunHistoryReader::Feed(std::string_view bytes) {
  // Looked for once in what is handed, not line by line: nearly every log
  // has none.
  const bool marks = bytes.find('\x1A') != std::string_view::npos;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (end == std::string_view::npos) {
      Keep(piece);
      return;
    }
    bytes.remove_prefix(end + 1);
    // Nearly every line stands whole in what is handed: it is read where it
    // stands, without a copy.
    if (line_.empty() && !overlong_ && !marked_ && piece.size() <= kLongestLine &&
        (!marks || piece.find('\x1A') == std::string_view::npos)) {
      EndLine(piece);
    } else {
      Keep(piece);
      EndLine(line_);
    }
  }
}

void RunHistoryReader::Keep(std::string_view piece) {
  for (size_t mark; (mark = piece.find('\x1A')) != std::string_view::npos;
       piece.remove_prefix(mark + 1)) {
    marked_ = true;
    Keep(piece.substr(0, mark));
  }
  const size_t room = kLongestLine - line_.size();
  if (piece.size() > room) overlong_ = true;
  line_.append(piece.substr(0, room));
}

void RunHistoryReader::EndLine(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  // A line that was only end-of-file marks is no line: DOS editors leave
  // one where the text ends.
  if (overlong_) {
    ++skipped_;
  } else if (!line.empty() || !marked_) {
    Line(line);
  }
  line_.clear();
  overlong_ = false;
  marked_ = false;
}

void RunHistoryReader::Finish() {
  if (!line_.empty() || overlong_) Feed("\n");
  if (expect_ != Expect::kHeader) CloseBlock(true);
}

void RunHistoryReader::Line(std::string_view line) {
  if (line.starts_with(kHeaderLabel) && TakeClock(line, kHeaderLabel, clock_)) {
    // A block without its end stopped where the next run's begins.
    if (expect_ != Expect::kHeader) CloseBlock(false);
    // The texts keep their room from block to block.
    std::string started = std::move(block_.started);
    std::string ended = std::move(block_.ended);
    block_ = RunSummary{};
    block_.started = std::move(started);
    block_.started.swap(clock_);
    block_.ended = std::move(ended);
    block_.ended.clear();
    expect_ = Expect::kRetention;
    return;
  }
  switch (expect_) {
    case Expect::kHeader:
      break;
    case Expect::kRetention:
      if (line.starts_with(kRetentionLabel)) {
        // The print-number form: a blank or a minus, digits and a blank.
        std::string_view rest = line.substr(kRetentionLabel.size());
        const bool negative = rest.starts_with('-');
        if (!rest.empty() && (negative || rest.front() == ' ')) {
          rest.remove_prefix(1);
          const std::optional<int64_t> days = TakeCount(rest);
          const bool given = rest == " (from commandline)";
          if (days && (given || rest == " (default)")) {
            block_.retention = negative ? -*days : *days;
            block_.retention_given = given;
            expect_ = Expect::kBody;
            return;
          }
        }
      }
      [[fallthrough]];
    case Expect::kBody:
      if (line.starts_with(kDeletionLabel) && line.ends_with(kDeletionEnd)) {
        ++block_.deletion_lines;
        expect_ = Expect::kBody;
        return;
      }
      if (line.starts_with(kSummaryLabel) && line.ends_with(kSummaryEnd)) {
        std::string_view rest = line.substr(kSummaryLabel.size());
        rest.remove_suffix(kSummaryEnd.size());
        const std::optional<int64_t> deleted = TakeCount(rest);
        std::optional<int64_t> found;
        if (deleted && rest.starts_with('/')) {
          rest.remove_prefix(1);
          found = TakeCount(rest);
        }
        if (found && rest.empty()) {
          block_.deleted = deleted;
          block_.found = found;
          expect_ = Expect::kEndLine;
          return;
        }
      }
      [[fallthrough]];
    case Expect::kEndLine:
      if (TakeClock(line, kEndLabel, block_.ended)) {
        expect_ = Expect::kSeparator;
        return;
      }
      break;
    case Expect::kSeparator:
      if (line == kSeparatorLine || line == kSeparatorUtf8) {
        CloseBlock(false);
        return;
      }
      break;
  }
  ++skipped_;
}

void RunHistoryReader::CloseBlock(bool at_end_of_log) {
  block_.open_at_end = at_end_of_log && block_.ended.empty();
  block_.skipped_before = skipped_;
  skipped_ = 0;
  expect_ = Expect::kHeader;
  if (each_) {
    each_(block_);
    return;
  }
  if (keep_ > 0 && runs_.size() == static_cast<size_t>(keep_)) {
    // The oldest kept gives its room to the next block.
    RunSummary oldest = std::move(runs_.front());
    runs_.pop_front();
    runs_.push_back(std::move(block_));
    block_ = std::move(oldest);
    return;
  }
  runs_.push_back(std::move(block_));
  block_ = RunSummary{};
}

namespace {

// The columns of a line: the start's date and time, the retention and where
// it came from, the deleted and the found count, and how the run ended.
// A retention of ten digits beside a million files found still keeps a
// line within 80 columns.
constexpr size_t kClockWidth = 19;
constexpr size_t kDaysWidth = 5;
constexpr size_t kFromWidth = 11;
constexpr size_t kDeletedWidth = 8;
constexpr size_t kFoundWidth = 7;

void PadLeft(std::string& line, std::string_view text, size_t width) {
  if (text.size() < width) line.append(width - text.size(), ' ');
  line += text;
}

void PadRight(std::string& line, std::string_view text, size_t width) {
  line += text;
  if (text.size() < width) line.append(width - text.size(), ' ');
}

void AddRow(std::string& line, std::string_view started, std::string_view days,
            std::string_view from, std::string_view deleted, std::string_view found,
            std::string_view ended) {
  PadRight(line, started, kClockWidth);
  line += "  ";
  PadLeft(line, days, kDaysWidth);
  line += ' ';
  PadRight(line, from, kFromWidth);
  PadLeft(line, deleted, kDeletedWidth);
  PadLeft(line, found, kFoundWidth);
  line += "  ";
  line += ended;
  // A run without a retention line has blanks there, not at the end.
  while (line.ends_with(' ')) line.pop_back();
  line += '\n';
}

void AddSkipped(std::string& text, int64_t lines) {
  if (lines == 0) return;
  text += "  (" + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
          " skipped: not in a run's block)\n";
}

}  // namespace

std::string RunHistoryTitle() {
  std::string text;
  AddRow(text, "Started", "Days", "From", "Deleted", "Found", "Ended");
  return text;
}

void AddRunLines(std::string& text, const RunSummary& run) {
  AddSkipped(text, run.skipped_before);
  const std::string days = run.retention ? std::to_string(*run.retention) : "?";
  const std::string_view from =
      !run.retention ? "" : (run.retention_given ? "commandline" : "default");
  // A run that stopped has deleted the files of its deletion lines.
  const std::string deleted = std::to_string(run.deleted.value_or(run.deletion_lines));
  const std::string found = run.found ? std::to_string(*run.found) : "?";
  const std::string_view ended = !run.ended.empty() ? std::string_view(run.ended)
                                 : run.open_at_end  ? "running or stopped"
                                                    : "stopped";
  AddRow(text, run.started, days, from, deleted, found, ended);
}

void AddHistoryEnd(std::string& text, bool any_run, int64_t skipped_after) {
  AddSkipped(text, skipped_after);
  if (!any_run && skipped_after == 0) text += "  (no run is logged)\n";
}

std::string RunHistoryText(const RunHistoryReader& reader) {
  std::string text = RunHistoryTitle();
  for (const RunSummary& run : reader.runs()) AddRunLines(text, run);
  AddHistoryEnd(text, !reader.runs().empty(), reader.skipped_after());
  return text;
}

namespace {

constexpr size_t kReadPiece = size_t{256} * 1024;
constexpr size_t kShowPiece = size_t{64} * 1024;

// Why a log that is there was refused, from what stands under its name.
std::string RefusalWords(Platform& platform, const std::string& name) {
  DirectoryEntry entry;
  if (!platform.LookUp(name, entry).ok()) return "access denied";
  switch (entry.kind) {
    case EntryKind::kSymlink:
      return "a symbolic link, not followed";
    case EntryKind::kDirectory:
      return "a directory, not a log";
    case EntryKind::kOther:
      return "not a regular file (a FIFO, device or socket)";
    case EntryKind::kRegular:
      break;
  }
  return entry.links > 1 ? "has other names (hard links)" : "access denied";
}

// The log's name as it stands in the directory: "TideWell.Log", or the
// first name of another case in directory order, as a run appends to.
Status OpenLogForReading(Platform& platform, std::string& name,
                         std::unique_ptr<ReadOnlyFile>& file) {
  name = std::string(kRunLogName);
  Status status = platform.OpenForReading(name, file);
  if (!IsNotThere(status.code())) return status;
  std::string other;
  Status reading = platform.ReadDirectory([&other](std::string_view entry) {
    if (other.empty() && EqualsIgnoringCase(entry, kRunLogName)) other = std::string(entry);
  });
  if (!reading.ok()) {
    name = ".";
    return reading;
  }
  if (other.empty() || other == kRunLogName) return status;
  name = other;
  return platform.OpenForReading(name, file);
}

}  // namespace

int ShowRunHistory(Platform& platform, const Options& options) {
  if (!options.tail_words.empty()) {
    // "--history 7" would be read as the last 7 runs, or 7 days of them.
    const bool windows = platform.Conventions().slash_switches;
    platform.ErrorWrite(std::string("tidewell: ") + (windows ? "/H" : "--history") +
                        " shows the logged runs and takes no days: " +
                        QuotedWord(platform.ShownWord(options.tail)) + "; see " +
                        (windows ? "'tidewell /?'" : "'tidewell --help'") + "\n");
    return kExitUsage;
  }
  try {
    EnterRunDirectories(platform, options.directories);
  } catch (const FatalStop& stop) {
    platform.ErrorWrite(FailureErrorLine(stop));
    return kExitFatalStop;
  }
  // It only reads, as a dry run does.
  platform.ConfineToRunDirectory(false);

  std::string name;
  std::unique_ptr<ReadOnlyFile> file;
  const auto cannot_read = [&](const Status& status, std::string words) {
    if (words.empty()) words = status.words();
    platform.ErrorWrite("tidewell: " + EscapeControls(platform.ShownWord(name)) +
                        ": cannot be read (" + words + ")\n");
    return kExitFatalStop;
  };
  if (const Status status = OpenLogForReading(platform, name, file); !status.ok()) {
    if (IsNotThere(status.code())) {
      platform.ErrorWrite("tidewell: " + std::string(kRunLogName) +
                          ": not found; no run has been logged in this directory\n");
      return kExitFatalStop;
    }
    return cannot_read(status, status.code() == DosError::kAccessDenied && status.words().empty()
                                   ? RefusalWords(platform, name)
                                   : std::string());
  }

  // Every run is shown as its block ends, and the screen gets the lines a
  // piece at a time: a log of any size takes the same memory. The last N
  // are known only at the end of the log.
  std::string text = RunHistoryTitle();
  bool any_run = false;
  const auto show = [&](const RunSummary& run) {
    any_run = true;
    AddRunLines(text, run);
    if (text.size() >= kShowPiece) {
      platform.ConsoleWrite(text);
      text.clear();
    }
  };
  RunHistoryReader reader(options.history_runs,
                          options.history_runs == 0 ? RunVisitor(show) : RunVisitor());
  std::vector<char> piece(kReadPiece);
  for (;;) {
    size_t got = 0;
    if (const Status status = file->Read(piece, got); !status.ok()) {
      return cannot_read(status, {});
    }
    if (got == 0) break;
    reader.Feed(std::string_view(piece.data(), got));
  }
  reader.Finish();
  for (const RunSummary& run : reader.runs()) show(run);
  AddHistoryEnd(text, any_run, reader.skipped_after());
  platform.ConsoleWrite(text);
  // The lines are the whole of what it does.
  if (const std::string failure = platform.ScreenFailure(); !failure.empty()) {
    platform.ErrorWrite("tidewell: standard output: the history could not be written (" +
                        failure + ")\n");
    return kExitFatalStop;
  }
  return kExitNormal;
}

}  // namespace tidewell
