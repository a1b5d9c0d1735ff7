#include "platform/posix/posix_screen.h"

#include <signal.h>

#include <cerrno>
#include <iterator>

#include "platform/file_checks.h"
#include "platform/posix/posix_calls.h"

namespace tidewell {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The signal that came while the screen's writes were kept, 0 if none: the
// handler only notes it, and the screen lets it act once the kept lines
// are out.
volatile std::sig_atomic_t g_noted_signal = 0;

extern "C" void NoteEndingSignal(int signal_number) { g_noted_signal = signal_number; }

static_assert(std::size(kEndingSignals) == std::size(ScreenWriter::Dispositions{}.before),
              "a disposition kept for each signal caught");

}  // namespace

int WriteAllTo(int fd, std::string_view bytes) {
  size_t placed = 0;
  const auto write = [fd](std::string_view rest) { return WriteOnce(fd, rest); };
  return static_cast<int>(WriteAll(bytes, write, EIO, placed));
}

ScreenWriter::~ScreenWriter() { Batch(false); }

void ScreenWriter::WriteNow(std::string_view bytes) {
  // The screen is a courtesy: a closed or full standard output must not
  // stop the run half way through its work. The first failure is kept.
  const int error = WriteAllTo(fd_, bytes);
  if (error_ == 0) error_ = error;
}

void ScreenWriter::Write(std::string_view bytes) {
  if (!batching_) {
    WriteNow(bytes);
    return;
  }
  kept_ += bytes;
  // A signal that came is let act at the next line, not a screenful later.
  if (kept_.size() >= kBatchBytes || g_noted_signal != 0) WriteOut();
}

void ScreenWriter::WriteOut() {
  if (!kept_.empty()) {
    WriteNow(kept_);
    kept_.clear();
  }
  const int noted = g_noted_signal;
  if (noted == 0) return;
  // Acts as it would have when it came, on the run as it stands now: with
  // the signals as they were before the batch, the default ends the
  // process here.
  EndBatch();
  g_noted_signal = 0;
  raise(noted);
}

void ScreenWriter::Batch(bool on) {
  if (on == batching_) return;
  if (!on) {
    WriteOut();
    EndBatch();
    return;
  }
  g_noted_signal = 0;
  struct sigaction noting {};
  noting.sa_handler = NoteEndingSignal;
  // Every call the run makes goes on where it was.
  noting.sa_flags = SA_RESTART;
  sigemptyset(&noting.sa_mask);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    kept_dispositions_.caught[i] = false;
    if (sigaction(kEndingSignals[i], nullptr, &kept_dispositions_.before[i]) != 0) continue;
    // A signal the run was started ignoring (nohup) stays ignored, and one
    // with a handler keeps it.
    if (kept_dispositions_.before[i].sa_handler != SIG_DFL) continue;
    kept_dispositions_.caught[i] = sigaction(kEndingSignals[i], &noting, nullptr) == 0;
  }
  batching_ = true;
}

void ScreenWriter::EndBatch() {
  if (!batching_) return;
  batching_ = false;
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kept_dispositions_.caught[i])
      sigaction(kEndingSignals[i], &kept_dispositions_.before[i], nullptr);
    kept_dispositions_.caught[i] = false;
  }
}

}  // namespace tidewell
