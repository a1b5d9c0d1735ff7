// The runs that the log records, read back: a reader of the log's blocks,
// one summary a run, from the bytes it is handed, so that any log can be
// read without a file. --history and --check feed it.
#ifndef TIDEWELL_DRIVER_LOG_READER_H_
#define TIDEWELL_DRIVER_LOG_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "driver/log_format.h"

namespace tidewell {

/// One block of the log, as far as it goes. Its times stand in arrays of
/// its own, so that a summary is copied whole, without an allocation.
struct RunSummary {
  static constexpr size_t kClockSize = 19;  // "MM-DD-YYYY HH:MM:SS"
  std::array<char, kClockSize> started{};   // as its header line has it
  std::array<char, kClockSize> ended{};     // as its end line has it, when it has one
  bool has_ended = false;
  std::optional<int64_t> retention;  // of its retention line, when there is one
  bool retention_given = false;      // "(from commandline)" rather than "(default)"
  int64_t deletion_lines = 0;
  /// Its lines of files left, and why ("- Left : ").
  int64_t left_lines = 0;
  /// Its cap held it back ("+ Held : "), and it deleted nothing.
  bool held = false;
  /// It ends with the line that tells why it stopped.
  bool stopped = false;
  std::optional<int64_t> deleted;  // of its summary line, when there is one
  std::optional<int64_t> found;
  /// No end line, and the block is the last of the log (or of the newest
  /// rotated log, which delaycompress leaves for a run that was going on
  /// at the rotation): the run may still be appending to it, or it stopped.
  bool open_at_end = false;
  /// Lines read since the run shown before that are of no block (not the
  /// program's, or a block's lines without their header, as logrotate's
  /// copytruncate leaves them).
  int64_t skipped_before = 0;

  std::string_view Started() const { return {started.data(), started.size()}; }
  /// "" when the block has no end line.
  std::string_view Ended() const {
    return has_ended ? std::string_view(ended.data(), ended.size()) : std::string_view();
  }
};

using RunVisitor = std::function<void(const RunSummary& run)>;

/// Reads a log's bytes, in pieces of any size, into the summaries of its
/// runs: handed to `each` as each block ends, keeping none; or without it,
/// kept, only the last `keep` of them (0: every one). No more of a line is
/// kept than its longest form, so that a log of any size is read in a
/// memory of its own size. Lines end with LF, CR LF too; end-of-file marks
/// (1Ah) are dropped where they stand; a last line without a line end is
/// read as a line.
///
/// A header line always begins a block afresh, and what is shown of the
/// runs after it depends on nothing before it: fed from the start of a
/// header line with `keep` more after it, the reader keeps the same last
/// `keep` runs as fed from the log's start.
class RunHistoryReader {
 public:
  explicit RunHistoryReader(int64_t keep = 0, RunVisitor each = {})
      : keep_(keep), each_(std::move(each)) {}

  void Feed(std::string_view bytes);
  /// The end of one file of the log (a rotated one, or the log itself): its
  /// last line, and its last block, which no later file continues (a
  /// rotation renames the file that a run writes). `may_grow`: a run may
  /// still be appending to that block (RunSummary::open_at_end).
  void EndOfFile(bool may_grow);
  /// The end of the log: EndOfFile of a file that may grow.
  void Finish() { EndOfFile(true); }

  /// The runs kept, oldest first.
  size_t run_count() const { return runs_.size(); }
  const RunSummary& run(size_t index) const { return runs_[(first_ + index) % runs_.size()]; }
  /// Skipped lines after the last run.
  int64_t skipped_after() const { return skipped_; }

 private:
  // As long as any line a run writes (a deletion line is under 60 bytes);
  // the rest of a longer line is not kept.
  static constexpr size_t kLongestLine = kLongestLogLine;
  // Where a block stands: which of its lines may come next.
  enum class Expect { kHeader, kRetention, kBody, kEndLine, kSeparator };
  // Adds a part of the line being read, up to its longest form.
  void Keep(std::string_view piece);
  // The line kept has ended: read it, unless it was only end-of-file marks.
  void EndKeptLine();
  void Line(std::string_view line);
  // Between the header and the end line, where the body's lines may come.
  bool InBody() const { return expect_ == Expect::kRetention || expect_ == Expect::kBody; }
  // Each takes a line of the forms it tells into the block, where the block
  // expects it; false for any other line, which is skipped.
  bool TakeBodyLine(std::string_view line);  // a deletion or left line
  bool TakeStarLine(std::string_view line);  // the header, retention, end, stopped
  bool TakeRetention(std::string_view line);
  bool TakeSummary(std::string_view line);
  bool TakeHeld(std::string_view line);
  void CloseBlock(bool at_end_of_log);

  int64_t keep_;
  RunVisitor each_;
  // The runs kept; once `keep_` of them, a ring whose oldest is at first_.
  std::vector<RunSummary> runs_;
  size_t first_ = 0;
  RunSummary block_;
  Expect expect_ = Expect::kHeader;
  int64_t skipped_ = 0;
  // The line being read across pieces, up to its longest form.
  std::array<char, kLongestLine> line_{};
  size_t line_size_ = 0;
  bool overlong_ = false;  // the line being read is longer than any of the log's
  bool marked_ = false;    // it held an end-of-file mark
  bool ended_ = false;     // it ended with its line end, not at the file's end
};

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_LOG_READER_H_
