#include "driver/run_history.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/fatal_report.h"
#include "driver/gzip_reader.h"
#include "driver/log_opening.h"
#include "driver/log_tail.h"
#include "driver/rotated_logs.h"
#include "driver/run_place.h"
#include "text/quoting.h"

namespace tidewell {
namespace {

constexpr size_t kReadPiece = size_t{256} * 1024;
constexpr size_t kShowPiece = size_t{64} * 1024;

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

// The run of --history once in its directory: the files of the history,
// newest first (the log, then the rotated logs as they are needed), and the
// name of the one being opened or read, for what standard error says of it.
class HistoryCommand {
 public:
  HistoryCommand(Platform& platform, Console& console)
      : platform_(platform), console_(console), piece_(kReadPiece) {}

  /// Shows the last `runs` runs (0: every one); returns the exit status.
  int Show(int64_t runs);

 private:
  int CannotRead(const Status& status, std::string words = {});
  int Refused(const Status& status);
  Status OpenLog();
  Status OpenNextRotated(bool& opened);
  std::optional<int> FindOldestNeeded(int64_t runs, size_t& first);
  int ShowFrom(size_t first, int64_t runs);

  Platform& platform_;
  Console& console_;
  std::vector<HistoryFile> files_;
  std::vector<RotatedLog> rotated_;
  size_t next_rotated_ = 0;
  std::string name_;
  std::vector<char> piece_;
};

int HistoryCommand::CannotRead(const Status& status, std::string words) {
  if (words.empty()) words = status.words();
  console_.Tell(EscapeControls(platform_.ShownWord(name_)) + ": cannot be read (" + words + ")");
  return kExitFatalStop;
}

// A rotated log's open refuses what the log's refuses, in the same words.
int HistoryCommand::Refused(const Status& status) {
  return CannotRead(status,
                    status.code() == DosError::kAccessDenied && status.words().empty()
                        ? SystemWords(ReadRefusalWords(platform_, name_), console_.conventions())
                        : std::string());
}

Status HistoryCommand::OpenLog() {
  HistoryFile log;
  Status status = OpenLogForReading(platform_, platform_, name_, log.file, rotated_);
  if (status.ok()) {
    log.name = name_;
    log.may_grow = true;
    files_.push_back(std::move(log));
  }
  return status;
}

// Opens the next rotated log, newest first, into `files_`: `opened` false
// when none is left. One gone since the reading of the directory is passed
// over; of a plain one gone, the compressed one that logrotate made of it
// is taken.
Status HistoryCommand::OpenNextRotated(bool& opened) {
  opened = false;
  while (!opened && next_rotated_ < rotated_.size()) {
    const RotatedLog& log = rotated_[next_rotated_++];
    for (const bool compressed : {false, true}) {
      name_ = compressed ? log.compressed : log.plain;
      if (name_.empty()) continue;
      HistoryFile file;
      Status status = platform_.OpenForReading(name_, file.file);
      if (IsNotThere(status.code())) continue;
      if (!status.ok()) return status;
      file.name = name_;
      file.compressed = compressed;
      // delaycompress leaves the newest rotated log for a run that was
      // going on at the rotation to finish its block in.
      file.may_grow = !compressed && log.number == rotated_.front().number;
      files_.push_back(std::move(file));
      opened = true;
      break;
    }
  }
  return Status::Ok();
}

// The last N need only the newest files, and of the oldest of those only
// its tail: the time it takes does not grow with the log or the count of
// rotated logs. Every file is opened, the oldest first read, otherwise.
// `first`: the oldest file to read; the exit status when one fails.
std::optional<int> HistoryCommand::FindOldestNeeded(int64_t runs, size_t& first) {
  int64_t wanted = runs > 0 ? runs + 1 : 0;
  for (size_t i = 0;; ++i) {
    if (i == files_.size()) {
      bool opened = false;
      if (const Status status = OpenNextRotated(opened); !status.ok()) return Refused(status);
      if (!opened) return std::nullopt;
    }
    first = i;
    if (wanted == 0) continue;
    TailLook look;
    name_ = files_[i].name;
    if (const Status status = LookAt(files_[i], wanted, piece_, look); !status.ok()) {
      return CannotRead(status);
    }
    if (look.found) {
      files_[i].start = look.start;
      return std::nullopt;
    }
    // Past the look's reach nothing is known of the older runs: every
    // older file is read.
    wanted = look.whole ? wanted - look.seen : 0;
  }
}

// Every run is shown as its block ends, and the screen gets the lines a
// piece at a time: a log of any size takes the same memory. The last N
// are known only at the end of the log.
int HistoryCommand::ShowFrom(size_t first, int64_t runs) {
  std::string text = RunHistoryTitle();
  bool any_run = false;
  const auto show = [&](const RunSummary& run) {
    any_run = true;
    AddRunLines(text, run);
    if (text.size() >= kShowPiece) {
      platform_.ConsoleWrite(text);
      text.clear();
    }
  };
  RunHistoryReader reader(runs, runs == 0 ? RunVisitor(show) : RunVisitor());
  for (size_t i = first + 1; i-- > 0;) {
    name_ = files_[i].name;
    if (const Status status = FeedFile(files_[i], reader, piece_); !status.ok()) {
      return CannotRead(status);
    }
    files_[i].file.reset();
  }
  for (size_t i = 0; i < reader.run_count(); ++i) show(reader.run(i));
  AddHistoryEnd(text, any_run, reader.skipped_after());
  platform_.ConsoleWrite(text);
  // The lines are the whole of what it does.
  if (const std::string failure = platform_.ScreenFailure(); !failure.empty()) {
    console_.Tell("standard output: the history could not be written (" + failure + ")");
    return kExitFatalStop;
  }
  return kExitNormal;
}

int HistoryCommand::Show(int64_t runs) {
  if (const Status status = OpenLog(); !status.ok() && !IsNotThere(status.code())) {
    return Refused(status);
  }
  size_t first = 0;
  if (const std::optional<int> failed = FindOldestNeeded(runs, first)) return *failed;
  if (files_.empty()) {
    console_.TellInSystemWords(std::string(kRunLogName) +
                               ": not found; no run has been logged in this directory");
    return kExitFatalStop;
  }
  return ShowFrom(first, runs);
}

}  // namespace

int ShowRunHistory(Platform& platform, Console& console, const Options& options) {
  if (!options.tail_words.empty()) {
    // "--history 7" would be read as the last 7 runs, or 7 days of them.
    console.Tell(options.history_as + " shows the logged runs and takes no days: " +
                 QuotedWord(platform.ShownWord(options.tail)) + "; see " +
                 std::string(console.HelpCommand()));
    return kExitUsage;
  }
  if (const Stop stop = EnterRunDirectories(platform, platform, options.directories)) {
    console.TellStop(*stop);
    return kExitFatalStop;
  }
  // It only reads, as a dry run does.
  platform.ConfineToRunDirectory(false);
  HistoryCommand history(platform, console);
  return history.Show(options.history_runs);
}

}  // namespace tidewell
