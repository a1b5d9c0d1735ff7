#include "platform/posix/posix_screen.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/file_checks.h"
#include "platform/posix/posix_calls.h"

namespace tidewell {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// What holds an ending signal back, and the signal that came meanwhile (0
// if none). Set by the run and read by the handler, or the other way
// round, and nothing else: a removal and its line, or kept screen lines,
// cost the run no call to hold the signals (two sigprocmask and a
// sigpending a file before).
volatile std::sig_atomic_t g_removal_held = 0;
volatile std::sig_atomic_t g_screen_kept = 0;
volatile std::sig_atomic_t g_noted_signal = 0;

// The signal's own action, as the run found it (SIG_DFL: the handler is put
// only in place of that), made now: the process ends by the signal, with
// its core for SIGQUIT, as if nothing had caught it. Made from the handler
// the signal is blocked until the handler returns, and acts then.
void Act(int signal_number) {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  (void)sigaction(signal_number, &plain, nullptr);
  (void)raise(signal_number);
}

extern "C" void OnEndingSignal(int signal_number) {
  if (g_removal_held == 0 && g_screen_kept == 0) {
    Act(signal_number);
    return;
  }
  g_noted_signal = signal_number;
}

}  // namespace

namespace ending_signals {

void Catch() {
  struct sigaction noting {};
  noting.sa_handler = OnEndingSignal;
  // Every call the run makes goes on where it was.
  noting.sa_flags = SA_RESTART;
  sigemptyset(&noting.sa_mask);
  // One signal at a time: a second one while the first is noted is noted
  // as well, and the first to act ends the run.
  for (const int signal_number : kEndingSignals) sigaddset(&noting.sa_mask, signal_number);
  for (const int signal_number : kEndingSignals) {
    struct sigaction before {};
    if (sigaction(signal_number, nullptr, &before) != 0) continue;
    // A signal the run was started ignoring (nohup) stays ignored.
    if (before.sa_handler != SIG_DFL) continue;
    (void)sigaction(signal_number, &noting, nullptr);
  }
}

void HoldRemoval(bool on) {
  // The flag is set before the removal's first call and cleared after its
  // line's write, in that order in the program as it runs.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_removal_held = on ? 1 : 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void HoldScreen(bool on) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_screen_kept = on ? 1 : 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

int Noted() { return g_noted_signal; }

void ActIfFree() {
  const int noted = g_noted_signal;
  if (noted == 0 || g_removal_held != 0 || g_screen_kept != 0) return;
  g_noted_signal = 0;
  Act(noted);
}

}  // namespace ending_signals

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
  ending_signals::HoldScreen(true);
  kept_ += bytes;
  // A signal that came is let act at the next line, not a screenful later.
  if (kept_.size() >= kBatchBytes || ending_signals::Noted() != 0) WriteOut();
}

void ScreenWriter::WriteOut() {
  if (!kept_.empty()) {
    WriteNow(kept_);
    kept_.clear();
  }
  ending_signals::HoldScreen(false);
  ending_signals::ActIfFree();
}

void ScreenWriter::Batch(bool on) {
  if (on == batching_) return;
  if (!on) WriteOut();
  batching_ = on;
}

}  // namespace tidewell
