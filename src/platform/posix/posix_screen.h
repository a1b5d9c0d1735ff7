// Standard output on POSIX: each write at once, or, while a batch is asked
// for, kept in memory and written a screenful at a time; and the one
// handler of the signals that end a run, which lets such a signal act only
// once what was kept is out and no removal is parted from its log line.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_SCREEN_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_SCREEN_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tidewell {

/// 0, or the errno of the write to `fd` that failed; goes on after short
/// writes and writes interrupted by a signal.
int WriteAllTo(int fd, std::string_view bytes);

/// SIGTERM, SIGINT, SIGHUP and SIGQUIT, caught for the whole run by one
/// handler that costs the run no call: while nothing is held it lets the
/// signal act at once, as it would have uncaught; while a removal is held
/// (from before its move aside to its log line) or the screen keeps lines,
/// it only notes the signal, which acts once both are over. A signal the
/// run was started ignoring (nohup) stays ignored.
namespace ending_signals {
/// Puts the handler in place, once, before the run does anything.
void Catch();
/// A removal begins or ends its hold: a signal meanwhile waits.
void HoldRemoval(bool on);
/// The screen keeps lines, or no longer does.
void HoldScreen(bool on);
/// The signal noted while held, 0 if none.
int Noted();
/// Lets a noted signal act, if nothing holds it any more: with the signal's
/// disposition as the run found it, the default ends the process here.
void ActIfFree();
}  // namespace ending_signals

/// The screen's writes to one descriptor, and the first failure among them.
class ScreenWriter {
 public:
  /// What is kept before it is written: a page, two screens of 80 columns
  /// by 25 rows, about a hundred lines of a preview.
  static constexpr size_t kBatchBytes = 4096;

  explicit ScreenWriter(int fd) : fd_(fd) {}
  ~ScreenWriter();
  ScreenWriter(const ScreenWriter&) = delete;
  ScreenWriter& operator=(const ScreenWriter&) = delete;

  /// Writes the bytes, or keeps them while batching until kBatchBytes wait.
  void Write(std::string_view bytes);
  /// On: later writes are kept, and an ending signal waits while they are
  /// (ending_signals). Off: what waits is written, and each write goes out
  /// at once again.
  void Batch(bool on);
  /// Writes what waits; then a signal noted meanwhile acts as it would have
  /// when it came, unless a removal still holds it.
  void WriteOut();
  /// 0, or the errno of the first write that failed.
  int error() const { return error_; }

 private:
  void WriteNow(std::string_view bytes);

  int fd_;
  int error_ = 0;
  bool batching_ = false;
  std::string kept_;
};

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_SCREEN_H_
