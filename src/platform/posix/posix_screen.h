// Standard output on POSIX: each write at once, or, while a batch is asked
// for, kept in memory and written a screenful at a time, with a signal that
// would end the run let act only once what was kept is out.
#ifndef TIDEWELL_PLATFORM_POSIX_POSIX_SCREEN_H_
#define TIDEWELL_PLATFORM_POSIX_POSIX_SCREEN_H_

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

namespace tidewell {

/// 0, or the errno of the write to `fd` that failed; goes on after short
/// writes and writes interrupted by a signal.
int WriteAllTo(int fd, std::string_view bytes);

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
  /// On: later writes are kept, and SIGTERM, SIGINT, SIGHUP and SIGQUIT
  /// (those the run was not started ignoring) are caught and only noted.
  /// Off: what waits is written, and the signals act again as before.
  void Batch(bool on);
  /// Writes what waits; then a signal noted meanwhile acts as it would have
  /// when it came.
  void WriteOut();
  /// 0, or the errno of the first write that failed.
  int error() const { return error_; }

  /// What each caught signal did before the batch.
  struct Dispositions {
    struct sigaction before[4] = {};
    bool caught[4] = {};
  };

 private:
  void WriteNow(std::string_view bytes);
  void EndBatch();

  int fd_;
  int error_ = 0;
  bool batching_ = false;
  std::string kept_;
  Dispositions kept_dispositions_;
};

}  // namespace tidewell

#endif  // TIDEWELL_PLATFORM_POSIX_POSIX_SCREEN_H_
