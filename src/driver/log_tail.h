// The backward look for the last runs of a log: --history=N reads only
// the tail of the log that holds them, found from the end, so that the time
// it takes does not grow with the log.
#ifndef TIDEWELL_DRIVER_LOG_TAIL_H_
#define TIDEWELL_DRIVER_LOG_TAIL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "driver/log_format.h"
#include "platform/platform.h"

namespace tidewell {

/// Reads a log backwards, from its end, for the start of the header line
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

/// Looks backwards from the end of a plain file for the start of the
/// header line with `keep` header lines after it; `piece` is the buffer it
/// reads into.
Status LookBackwards(ReadOnlyFile& file, int64_t keep, std::span<char> piece, TailLook& look);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_LOG_TAIL_H_
