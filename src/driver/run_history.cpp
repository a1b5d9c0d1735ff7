#include "driver/run_history.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/ascii.h"
#include "dos/dos_names.h"
#include "driver/fatal_report.h"
#include "driver/gzip_reader.h"
#include "driver/log_opening.h"
#include "driver/rotated_logs.h"
#include "driver/run_log.h"
#include "driver/run_place.h"
#include "text/quoting.h"

namespace tidewell {
namespace {

// A clock line's date and time, as the log's own "MM-DD-YYYY HH:MM:SS".
void TakeClock(std::string_view line, std::array<char, RunSummary::kClockSize>& clock) {
  const char* at = ClockOfLine(line).data();
  std::copy_n(at, 10, clock.begin());
  clock[10] = ' ';
  std::copy_n(at + 13, 8, clock.begin() + 11);
}

}  // namespace

void RunHistoryReader::Feed(std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  // Looked for once in what is handed, not line by line: nearly every log
  // has none.
  const bool marks = std::memchr(at, kEndOfFileMark, bytes.size()) != nullptr;
  if (line_size_ > 0 || overlong_ || marked_) {
    // The line begun in an earlier piece.
    const auto* line_end = static_cast<const char*>(std::memchr(at, '\n', bytes.size()));
    if (line_end == nullptr) {
      Keep(bytes);
      return;
    }
    Keep(std::string_view(at, static_cast<size_t>(line_end - at)));
    ended_ = true;
    EndKeptLine();
    at = line_end + 1;
  }
  while (at < end) {
    const auto* line_end =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    if (line_end == nullptr) {
      Keep(std::string_view(at, static_cast<size_t>(end - at)));
      return;
    }
    std::string_view line(at, static_cast<size_t>(line_end - at));
    at = line_end + 1;
    // Nearly every line stands whole in what is handed: it is read where it
    // stands, without a copy.
    if (line.size() <= kLongestLine &&
        (!marks || std::memchr(line.data(), kEndOfFileMark, line.size()) == nullptr)) {
      if (line.ends_with('\r')) line.remove_suffix(1);
      Line(line);
    } else {
      Keep(line);
      ended_ = true;
      EndKeptLine();
    }
  }
}

void RunHistoryReader::Keep(std::string_view piece) {
  for (size_t mark; (mark = piece.find(kEndOfFileMark)) != std::string_view::npos;
       piece.remove_prefix(mark + 1)) {
    marked_ = true;
    Keep(piece.substr(0, mark));
  }
  const size_t room = kLongestLine - line_size_;
  if (piece.size() > room) overlong_ = true;
  const size_t taken = std::min(room, piece.size());
  std::copy_n(piece.data(), taken, line_.begin() + static_cast<std::ptrdiff_t>(line_size_));
  line_size_ += taken;
}

void RunHistoryReader::EndKeptLine() {
  std::string_view line(line_.data(), line_size_);
  if (line.ends_with('\r')) line.remove_suffix(1);
  // The end-of-file marks that DOS editors leave where the text ends,
  // after its last line end, are no line; a line of marks alone with a
  // line end of its own is a line, of no block.
  if (overlong_) {
    ++skipped_;
  } else if (!line.empty() || !marked_ || ended_) {
    Line(line);
  }
  line_size_ = 0;
  overlong_ = false;
  marked_ = false;
  ended_ = false;
}

void RunHistoryReader::EndOfFile(bool may_grow) {
  // The file's last line ends here, and marks alone after the last line
  // end: the next file's first line is a line of its own.
  if (line_size_ > 0 || overlong_ || marked_) EndKeptLine();
  if (expect_ != Expect::kHeader) CloseBlock(may_grow);
}

void RunHistoryReader::Line(std::string_view line) {
  // The first byte tells which of a block's lines it may be: most are
  // deletion lines, told by two compares.
  switch (line.empty() ? '\0' : line.front()) {
    case '-':
      if ((expect_ == Expect::kRetention || expect_ == Expect::kBody) && IsDeletionLine(line)) {
        ++block_.deletion_lines;
        expect_ = Expect::kBody;
        return;
      }
      if ((expect_ == Expect::kRetention || expect_ == Expect::kBody) && IsLeftLine(line)) {
        ++block_.left_lines;
        expect_ = Expect::kBody;
        return;
      }
      break;
    case '*':
      if (IsHeaderLine(line)) {
        // A block without its end stopped where the next run's begins.
        if (expect_ != Expect::kHeader) CloseBlock(false);
        block_ = RunSummary{};
        TakeClock(line, block_.started);
        expect_ = Expect::kRetention;
        return;
      }
      if (expect_ == Expect::kRetention && TakeRetention(line)) return;
      if ((expect_ == Expect::kRetention || expect_ == Expect::kBody ||
           expect_ == Expect::kEndLine) &&
          IsEndLine(line)) {
        TakeClock(line, block_.ended);
        block_.has_ended = true;
        expect_ = Expect::kSeparator;
        return;
      }
      // The stopped run's last line: its block ends there.
      if ((expect_ == Expect::kRetention || expect_ == Expect::kBody ||
           expect_ == Expect::kEndLine) &&
          IsStoppedLine(line)) {
        block_.stopped = true;
        CloseBlock(false);
        return;
      }
      break;
    case '+':
      if ((expect_ == Expect::kRetention || expect_ == Expect::kBody) && TakeSummary(line)) {
        return;
      }
      if ((expect_ == Expect::kRetention || expect_ == Expect::kBody) && IsHeldLine(line) &&
          !block_.held) {
        block_.held = true;
        expect_ = Expect::kBody;
        return;
      }
      break;
    default:
      if (expect_ == Expect::kSeparator && IsSeparatorLine(line)) {
        CloseBlock(false);
        return;
      }
      break;
  }
  ++skipped_;
}

bool RunHistoryReader::TakeRetention(std::string_view line) {
  const std::optional<RetentionOfLine> retention = ReadRetentionLine(line);
  if (!retention) return false;
  block_.retention = retention->days;
  block_.retention_given = retention->given;
  expect_ = Expect::kBody;
  return true;
}

bool RunHistoryReader::TakeSummary(std::string_view line) {
  const std::optional<SummaryOfLine> summary = ReadSummaryLine(line);
  if (!summary) return false;
  block_.deleted = summary->deleted;
  block_.found = summary->found;
  expect_ = Expect::kEndLine;
  return true;
}

void RunHistoryReader::CloseBlock(bool at_end_of_log) {
  block_.open_at_end = at_end_of_log && !block_.has_ended;
  block_.skipped_before = skipped_;
  skipped_ = 0;
  expect_ = Expect::kHeader;
  if (each_) {
    each_(block_);
  } else if (keep_ > 0 && runs_.size() == static_cast<size_t>(keep_)) {
    // The oldest kept gives its place to the newest.
    runs_[first_] = block_;
    first_ = (first_ + 1) % runs_.size();
  } else {
    runs_.push_back(block_);
  }
}

namespace {

// The columns of a line: the start's date and time, the retention and where
// it came from, the deleted, the found and the left count, and how the run ended.
// A retention of ten digits beside a million files found still keeps a
// line within 80 columns: the columns after a wide one give it their
// blanks.
constexpr size_t kClockWidth = 19;
constexpr size_t kDaysWidth = 5;
constexpr size_t kFromWidth = 11;
constexpr size_t kDeletedWidth = 8;
constexpr size_t kFoundWidth = 7;
constexpr size_t kLeftWidth = 6;

// A row is made in an array of its own and added to the text at once. A
// text wider than its column (a retention of ten digits) takes the blanks
// of the columns after it, each number keeping one before it, so that the
// columns after it stand where they stand on every row.
class Row {
 public:
  void PadLeft(std::string_view text, size_t width, size_t least_blanks = 1) {
    column_ += width;
    Blanks(std::max(least_blanks, Room(text.size())));
    Add(text);
  }
  void PadRight(std::string_view text, size_t width) {
    column_ += width;
    Add(text);
    Blanks(Room(0));
  }
  void Add(std::string_view text) {
    std::copy_n(text.data(), text.size(), at_);
    at_ += text.size();
  }
  void Gap(size_t count) {
    column_ += count;
    Blanks(count);
  }
  // A run without a retention line has blanks there, not at the end.
  void EndTo(std::string& text) {
    while (at_ > row_.data() && at_[-1] == ' ') --at_;
    *at_++ = '\n';
    text.append(row_.data(), static_cast<size_t>(at_ - row_.data()));
  }

 private:
  // The blanks before a text of `size` that ends it at the column.
  size_t Room(size_t size) const {
    const auto used = static_cast<size_t>(at_ - row_.data()) + size;
    return column_ > used ? column_ - used : 0;
  }
  void Blanks(size_t count) {
    std::fill_n(at_, count, ' ');
    at_ += count;
  }

  // The widest: the columns' widths, and three counts of 20 characters.
  std::array<char, 160> row_;
  char* at_ = row_.data();
  size_t column_ = 0;  // where the column being made ends
};

void AddRow(std::string& text, std::string_view started, std::string_view days,
            std::string_view from, std::string_view deleted, std::string_view found,
            std::string_view left, std::string_view ended) {
  Row row;
  row.PadRight(started, kClockWidth);
  row.Gap(2);
  row.PadLeft(days, kDaysWidth, 0);
  row.Gap(1);
  row.PadRight(from, kFromWidth);
  row.PadLeft(deleted, kDeletedWidth);
  row.PadLeft(found, kFoundWidth);
  row.PadLeft(left, kLeftWidth);
  row.Gap(2);
  row.Add(ended);
  row.EndTo(text);
}

// A count in decimal, in an array of its own.
class Count {
 public:
  explicit Count(int64_t value) { end_ = std::to_chars(digits_.begin(), digits_.end(), value).ptr; }
  std::string_view text() const {
    return {digits_.data(), static_cast<size_t>(end_ - digits_.data())};
  }

 private:
  std::array<char, 24> digits_;
  char* end_;
};

void AddSkipped(std::string& text, int64_t lines) {
  if (lines == 0) return;
  text += "  (" + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
          " skipped: not in a run's block)\n";
}

}  // namespace

std::string RunHistoryTitle() {
  std::string text;
  AddRow(text, "Started", "Days", "From", "Deleted", "Found", "Left", "Ended");
  return text;
}

void AddRunLines(std::string& text, const RunSummary& run) {
  AddSkipped(text, run.skipped_before);
  const Count days(run.retention.value_or(0));
  const std::string_view from =
      !run.retention ? "" : (run.retention_given ? "commandline" : "default");
  // A run that stopped has deleted the files of its deletion lines.
  const Count deleted(run.deleted.value_or(run.deletion_lines));
  const Count found(run.found.value_or(0));
  const Count left(run.left_lines);
  // A night its cap held back is told apart from one that completed, and
  // a run that said it stopped from one that may still be going on.
  std::string_view ended = "stopped";
  if (run.has_ended) {
    ended = run.held ? "held" : run.Ended();
  } else if (run.open_at_end && !run.stopped) {
    ended = "running or stopped";
  }
  AddRow(text, run.Started(), run.retention ? days.text() : "?", from, deleted.text(),
         run.found ? found.text() : "?", left.text(), ended);
}

void AddHistoryEnd(std::string& text, bool any_run, int64_t skipped_after) {
  AddSkipped(text, skipped_after);
  if (!any_run && skipped_after == 0) text += "  (no run is logged)\n";
}

std::string RunHistoryText(const RunHistoryReader& reader) {
  std::string text = RunHistoryTitle();
  for (size_t i = 0; i < reader.run_count(); ++i) AddRunLines(text, reader.run(i));
  AddHistoryEnd(text, reader.run_count() > 0, reader.skipped_after());
  return text;
}

namespace {

constexpr size_t kReadPiece = size_t{256} * 1024;
constexpr size_t kShowPiece = size_t{64} * 1024;
// The last runs are looked for backwards in pieces of this size, no further
// than kTailReach from the end: past it, the log is read from its start.
constexpr size_t kTailPiece = size_t{64} * 1024;
constexpr int64_t kTailReach = int64_t{4} * 1024 * 1024;

// Reads a log backwards, from its end, for the start of the header line
// with `keep` header lines after it: from there on the reader keeps the
// same last `keep` runs as from the log's start. Its lines are the
// reader's: split at LF, their end-of-file marks dropped and a CR at their
// end. The last line, without its line end, is no start: a run may be
// appending to it.
class TailStartFinder {
 public:
  explicit TailStartFinder(int64_t keep) : wanted_(keep + 1) {}

  /// The bytes at `offset`, just before those handed so far; true once the
  /// start is found.
  bool FeedBackwards(std::string_view bytes, int64_t offset) {
    for (size_t i = bytes.size(); i-- > 0;) {
      const char c = bytes[i];
      if (c == '\n') {
        if (whole_ && IsHeader() && ++seen_ == wanted_) {
          start_ = offset + static_cast<int64_t>(i) + 1;
          return true;
        }
        whole_ = true;
        size_ = 0;
      } else if (c != kEndOfFileMark && size_ <= kHeaderSize) {
        ++size_;
        if (size_ <= kHeaderSize) tail_[kHeaderSize - size_] = c;
      }
    }
    return false;
  }
  /// The file's start is reached: its first line, with no line end before
  /// it, is the last looked at. True when it is the start.
  bool AtFileStart() {
    if (whole_ && IsHeader() && ++seen_ == wanted_) {
      start_ = 0;
      return true;
    }
    return false;
  }
  int64_t start() const { return start_; }
  /// The header lines found so far.
  int64_t seen() const { return seen_; }

 private:
  // A header line and its CR.
  static constexpr size_t kHeaderSize = kHeaderLabel.size() + kClockFormSize + 1;

  bool IsHeader() const {
    if (size_ > kHeaderSize) return false;
    std::string_view line(tail_.data() + kHeaderSize - size_, size_);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return IsHeaderLine(line);
  }

  int64_t wanted_;
  int64_t seen_ = 0;
  int64_t start_ = 0;
  bool whole_ = false;  // the line being read has its line end
  // The end of the line being read, its marks dropped; size_ is one more
  // than kHeaderSize once it is longer than a header line.
  std::array<char, kHeaderSize> tail_{};
  size_t size_ = 0;
};

// Reads `into` whole from `offset`; false when the log ends before (it was
// cut meanwhile).
Status ReadWhole(ReadOnlyFile& file, int64_t offset, std::span<char> into, bool& whole) {
  whole = false;
  if (Status status = file.Seek(offset); !status.ok()) return status;
  for (size_t done = 0, got = 0; done < into.size(); done += got) {
    if (Status status = file.Read(into.subspan(done), got); !status.ok()) return status;
    if (got == 0) return Status::Ok();
  }
  whole = true;
  return Status::Ok();
}

// What a look at one file of the history found of the header lines wanted.
struct TailLook {
  bool found = false;  // they begin in this file, at `start`
  int64_t start = 0;
  // Not found: true when the whole file was looked through, and `seen` is
  // the count of its header lines; false when the look went no further
  // (kTailReach, or a file cut meanwhile), and nothing is known of them.
  bool whole = true;
  int64_t seen = 0;
};

// Looks backwards from the end of a plain file for the start of the header
// line with `keep` header lines after it.
Status LookBackwards(ReadOnlyFile& file, int64_t keep, std::span<char> piece, TailLook& look) {
  look = TailLook{};
  int64_t end = 0;
  if (Status status = file.Size(end); !status.ok()) return status;
  TailStartFinder finder(keep);
  int64_t at = end;
  while (at > 0) {
    if (end - at >= kTailReach) {
      look.whole = false;
      return Status::Ok();
    }
    const size_t size = static_cast<size_t>(std::min<int64_t>(at, kTailPiece));
    at -= static_cast<int64_t>(size);
    bool whole = false;
    if (Status status = ReadWhole(file, at, piece.first(size), whole); !status.ok()) {
      return status;
    }
    if (!whole) {
      look.whole = false;
      return Status::Ok();
    }
    if (finder.FeedBackwards(std::string_view(piece.data(), size), at)) {
      look.found = true;
      look.start = finder.start();
      return Status::Ok();
    }
  }
  look.found = finder.AtFileStart();
  look.seen = finder.seen();
  return Status::Ok();
}

// One file of the history: the log, or a rotated log.
struct HistoryFile {
  std::string name;
  bool compressed = false;
  // A run may still append to its last block (RunSummary::open_at_end).
  bool may_grow = false;
  std::unique_ptr<ReadOnlyFile> file;
  // Looked at before it is read: read from `start`, with a seek.
  bool looked_at = false;
  int64_t start = 0;
};

// Hands `reader` the bytes of `file`, decompressed when it is compressed,
// from its start (a plain one from `start`), and its end.
Status FeedFile(HistoryFile& file, RunHistoryReader& reader, std::span<char> piece) {
  if (file.looked_at) {
    if (Status status = file.file->Seek(file.start); !status.ok()) return status;
  }
  std::optional<GzipReader> gzip;
  if (file.compressed) gzip.emplace(*file.file);
  for (;;) {
    size_t got = 0;
    if (Status status = gzip ? gzip->Read(piece, got) : file.file->Read(piece, got); !status.ok()) {
      return status;
    }
    if (got == 0) break;
    reader.Feed(std::string_view(piece.data(), got));
  }
  reader.EndOfFile(file.may_grow);
  return Status::Ok();
}

// Looks through `file` for where the header lines wanted begin: a plain
// one backwards from its end, a compressed one (which is read only
// forwards) whole, counting its header lines as the reader's blocks.
Status LookAt(HistoryFile& file, int64_t wanted, std::span<char> piece, TailLook& look) {
  if (!file.compressed) {
    file.looked_at = true;
    return LookBackwards(*file.file, wanted - 1, piece, look);
  }
  look = TailLook{};
  int64_t blocks = 0;
  RunHistoryReader counter(0, [&blocks](const RunSummary&) { ++blocks; });
  Status status = FeedFile(file, counter, piece);
  file.looked_at = true;
  if (!status.ok()) return status;
  look.found = blocks >= wanted;
  look.seen = blocks;
  return Status::Ok();
}

}  // namespace

int ShowRunHistory(Platform& platform, const Options& options) {
  if (!options.tail_words.empty()) {
    // "--history 7" would be read as the last 7 runs, or 7 days of them.
    const bool windows = platform.Conventions().slash_switches;
    platform.ErrorWrite("tidewell: " + options.history_as +
                        " shows the logged runs and takes no days: " +
                        QuotedWord(platform.ShownWord(options.tail)) + "; see " +
                        (windows ? "'tidewell /?'" : "'tidewell --help'") + "\n");
    return kExitUsage;
  }
  try {
    EnterRunDirectories(platform, options.directories);
  } catch (const FatalStop& stop) {
    platform.ErrorWrite(FailureErrorLine(stop, platform.Conventions()));
    return kExitFatalStop;
  }
  // It only reads, as a dry run does.
  platform.ConfineToRunDirectory(false);

  // The file being opened or read, for what standard error says of it.
  std::string name;
  const auto cannot_read = [&](const Status& status, std::string words) {
    if (words.empty()) words = status.words();
    platform.ErrorWrite("tidewell: " + EscapeControls(platform.ShownWord(name)) +
                        ": cannot be read (" + words + ")\n");
    return kExitFatalStop;
  };
  // A rotated log's open refuses what the log's refuses, in the same words.
  const auto refused = [&](const Status& status) {
    return cannot_read(status,
                       status.code() == DosError::kAccessDenied && status.words().empty()
                           ? SystemWords(ReadRefusalWords(platform, name), platform.Conventions())
                           : std::string());
  };

  // The files of the history, newest first: the log, then the rotated logs
  // as they are needed.
  std::vector<HistoryFile> files;
  std::vector<RotatedLog> rotated;
  {
    HistoryFile log;
    const Status status = OpenLogForReading(platform, platform, name, log.file, rotated);
    if (!status.ok() && !IsNotThere(status.code())) return refused(status);
    if (status.ok()) {
      log.name = name;
      log.may_grow = true;
      files.push_back(std::move(log));
    }
  }
  size_t next_rotated = 0;
  // Opens the next rotated log, newest first, into `files`: false when none
  // is left. One gone since the reading of the directory is passed over;
  // of a plain one gone, the compressed one that logrotate made of it is
  // taken.
  const auto open_rotated = [&](bool& opened, Status& status) {
    opened = false;
    while (!opened && next_rotated < rotated.size()) {
      const RotatedLog& log = rotated[next_rotated++];
      for (const bool compressed : {false, true}) {
        name = compressed ? log.compressed : log.plain;
        if (name.empty()) continue;
        HistoryFile file;
        status = platform.OpenForReading(name, file.file);
        if (IsNotThere(status.code())) continue;
        if (!status.ok()) return;
        file.name = name;
        file.compressed = compressed;
        // delaycompress leaves the newest rotated log for a run that was
        // going on at the rotation to finish its block in.
        file.may_grow = !compressed && log.number == rotated.front().number;
        files.push_back(std::move(file));
        opened = true;
        break;
      }
    }
    status = Status::Ok();
  };

  // The last N need only the newest files, and of the oldest of those only
  // its tail: the time it takes does not grow with the log or the count of
  // rotated logs. Every file is opened, the oldest first read, otherwise.
  std::vector<char> piece(kReadPiece);
  int64_t wanted = options.history_runs > 0 ? options.history_runs + 1 : 0;
  size_t first = 0;  // the oldest file read
  for (size_t i = 0;; ++i) {
    if (i == files.size()) {
      bool opened = false;
      Status status;
      open_rotated(opened, status);
      if (!status.ok()) return refused(status);
      if (!opened) break;
    }
    first = i;
    if (wanted == 0) continue;
    TailLook look;
    name = files[i].name;
    if (const Status status = LookAt(files[i], wanted, piece, look); !status.ok()) {
      return cannot_read(status, {});
    }
    if (look.found) {
      files[i].start = look.start;
      break;
    }
    // Past the look's reach nothing is known of the older runs: every
    // older file is read.
    wanted = look.whole ? wanted - look.seen : 0;
  }
  if (files.empty()) {
    platform.ErrorWrite(
        "tidewell: " + std::string(kRunLogName) + ": not found; " +
        SystemWords("no run has been logged in this directory\n", platform.Conventions()));
    return kExitFatalStop;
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
  for (size_t i = first + 1; i-- > 0;) {
    name = files[i].name;
    if (const Status status = FeedFile(files[i], reader, piece); !status.ok()) {
      return cannot_read(status, {});
    }
    files[i].file.reset();
  }
  for (size_t i = 0; i < reader.run_count(); ++i) show(reader.run(i));
  AddHistoryEnd(text, any_run, reader.skipped_after());
  platform.ConsoleWrite(text);
  // The lines are the whole of what it does.
  if (const std::string failure = platform.ScreenFailure(); !failure.empty()) {
    platform.ErrorWrite("tidewell: standard output: the history could not be written (" + failure +
                        ")\n");
    return kExitFatalStop;
  }
  return kExitNormal;
}

}  // namespace tidewell
