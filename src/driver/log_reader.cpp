#include "driver/log_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "driver/log_format.h"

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
  bool taken = false;
  switch (line.empty() ? '\0' : line.front()) {
    case '-':
      taken = TakeBodyLine(line);
      break;
    case '*':
      taken = TakeStarLine(line);
      break;
    case '+':
      taken = InBody() && (TakeSummary(line) || TakeHeld(line));
      break;
    default:
      taken = expect_ == Expect::kSeparator && IsSeparatorLine(line);
      if (taken) CloseBlock(false);
      break;
  }
  if (!taken) ++skipped_;
}

bool RunHistoryReader::TakeBodyLine(std::string_view line) {
  if (!InBody()) return false;
  if (IsDeletionLine(line)) {
    ++block_.deletion_lines;
  } else if (IsLeftLine(line)) {
    ++block_.left_lines;
  } else {
    return false;
  }
  expect_ = Expect::kBody;
  return true;
}

bool RunHistoryReader::TakeStarLine(std::string_view line) {
  if (IsHeaderLine(line)) {
    // A block without its end stopped where the next run's begins.
    if (expect_ != Expect::kHeader) CloseBlock(false);
    block_ = RunSummary{};
    TakeClock(line, block_.started);
    expect_ = Expect::kRetention;
    return true;
  }
  if (expect_ == Expect::kRetention && TakeRetention(line)) return true;
  if (!InBody() && expect_ != Expect::kEndLine) return false;
  if (IsEndLine(line)) {
    TakeClock(line, block_.ended);
    block_.has_ended = true;
    expect_ = Expect::kSeparator;
    return true;
  }
  // The stopped run's last line: its block ends there.
  if (IsStoppedLine(line)) {
    block_.stopped = true;
    CloseBlock(false);
    return true;
  }
  return false;
}

bool RunHistoryReader::TakeHeld(std::string_view line) {
  if (!IsHeldLine(line) || block_.held) return false;
  block_.held = true;
  expect_ = Expect::kBody;
  return true;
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
}  // namespace tidewell
