#include "driver/run_log.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "driver/log_format.h"
#include "driver/log_opening.h"
#include "driver/service_failure.h"
#include "search/dos_search.h"
#include "text/fatal_stop.h"
#include "text/output.h"
#include "text/quoting.h"

namespace tidewell {
namespace {

constexpr int64_t kMarkSearchBytes = 128;

}  // namespace

Stop RunLog::Open(Platform& platform, NameReading& directory) {
  std::string name;
  std::unique_ptr<LogFile> file;
  if (Stop stop = OpenLogForAppending(platform, directory, name, file)) return stop;
  file_ = std::move(file);
  name_ = name;
  bool torn = false;
  if (Stop stop = CutAtEndOfFileMark(torn)) return stop;
  // The line end goes out with the header, in the same write, so that the
  // block's first line starts a line of its own.
  if (torn) pending_ = kLineEnd;
  return std::nullopt;
}

// Cuts the log at its end-of-file mark, if any, and tells whether the text
// that the block will follow stops in the middle of a line.
Stop RunLog::CutAtEndOfFileMark(bool& torn) {
  torn = false;
  const auto refuse = [this](const Status& status) {
    return ServiceStop(Service::kLogPosition, status, name_);
  };
  int64_t size = 0;
  if (const Status status = file_->Size(size); !status.ok()) return refuse(status);
  if (size == 0) return std::nullopt;
  const int64_t start = std::max<int64_t>(0, size - kMarkSearchBytes);
  std::array<char, kMarkSearchBytes> tail{};
  size_t got = 0;
  const auto wanted = static_cast<size_t>(size - start);
  if (const Status status = file_->ReadAt(start, std::span<char>(tail.data(), wanted), got);
      !status.ok()) {
    return refuse(status);
  }
  const auto mark = std::find(tail.begin(), tail.begin() + got, kEndOfFileMark);
  if (mark == tail.begin() + got) {
    // Torn by a power loss or an older crash. A line end of either kind
    // counts: a log edited on Unix ends its lines with LF alone.
    torn = got > 0 && tail[got - 1] != '\n';
    return std::nullopt;
  }
  if (const Status status = file_->Truncate(start + (mark - tail.begin())); !status.ok()) {
    return refuse(status);
  }
  return std::nullopt;
}

Stop RunLog::EndLine() {
  pending_ += kLineEnd;
  if (collect_) {
    collected_ += pending_;
    pending_.clear();
    return std::nullopt;
  }
  // One write per complete line: a run that is stopped short keeps every
  // line it finished, and never leaves half of one behind.
  Status cut;
  const size_t length = pending_.size();
  size_t left = 0;
  const Status appended = AppendWhole(pending_, cut, left);
  pending_.clear();
  if (appended.ok()) return std::nullopt;
  write_failed_ = true;
  // Moved away, or another file put under the name, since the open: the
  // line went to a file that is no longer the log, and was taken back off
  // it unless somebody wrote there after it.
  if (NoLongerTheLog(appended)) {
    return ServiceStop(Service::kLogWrite, appended, name_,
                       left == 0 ? "is no longer the log under this name (moved or replaced), "
                                   "line taken back"
                                 : "is no longer the log under this name (moved or replaced), "
                                   "line left there as more was written after it");
  }
  if (left == length) {
    return ServiceStop(Service::kLogWrite, appended, name_,
                       "cannot be looked at again, line left in it as more was written after it");
  }
  if (!cut.ok()) {
    // The words say why the part could not be cut back off.
    return ServiceStop(Service::kLogWrite, Status::Error(appended.code(), cut.words()), name_,
                       "part of a line could not be cut back");
  }
  return ServiceStop(Service::kLogWrite, appended, name_);
}

// Appends the bytes whole or not at all: half a line would run into the
// next run's first one, so a write that the disk takes only in part is cut
// back off to where it began. Under the run's lock, with every write at the
// end, that is the file's end after the failure less what the write placed;
// the size is asked for only then, as a failure is rare. `cut` is the
// failure of the cut, when part of the bytes stayed in the file.
Status RunLog::AppendWhole(std::string_view bytes, Status& cut, size_t& left) {
  size_t placed = 0;
  Status appended = file_->Append(bytes, placed);
  cut = Status::Ok();
  left = appended.ok() ? 0 : placed;
  if (appended.ok() || placed == 0) return appended;
  // Every byte in and still a failure: the platform's look after the
  // write, which takes them back itself where it may, and leaves them
  // where another program's bytes follow them.
  if (placed == bytes.size()) return appended;
  int64_t size = 0;
  // The words of the call that kept the cut from being made: the append's
  // own when the file is shorter than what it placed.
  cut = file_->Size(size);
  if (cut.ok() && size < static_cast<int64_t>(placed)) cut = appended;
  if (cut.ok()) cut = file_->Truncate(size - static_cast<int64_t>(placed));
  if (cut.ok()) left = 0;
  return appended;
}

Status RunLog::Close() {
  if (file_ == nullptr) return Status::Ok();
  Status written;
  if (!pending_.empty()) {
    Status cut;
    size_t left = 0;
    written = AppendWhole(pending_, cut, left);
  }
  pending_.clear();
  // Once a run, not once a line: what the run did is on the disk before it
  // says it has ended.
  const Status synced = file_->Sync();
  const Status closed = file_->Close();
  file_.reset();
  if (!written.ok()) return written;
  return synced.ok() ? closed : synced;
}

Stop RunLog::CloseAtRunEnd() {
  const std::string name = name_;
  if (const Status status = Close(); !status.ok()) {
    return ServiceStop(Service::kLogClose, status, name);
  }
  return std::nullopt;
}

Stop RunLog::WriteHeader(const ClockReading& now) {
  AddHeaderLine(pending_, now);
  if (Stop stop = EndLine()) return stop;
  block_started_ = true;
  return std::nullopt;
}

Stop RunLog::WriteRetention(int32_t days, bool from_command_tail) {
  AddRetentionLine(pending_, days, from_command_tail);
  return EndLine();
}

Stop RunLog::WriteDeletion(std::string_view name, std::string_view date_text, int32_t age,
                           Console* screen) {
  AddDeletionLine(pending_, name, date_text, age);
  if (Stop stop = EndLine()) return stop;
  if (screen == nullptr) return std::nullopt;
  // The screen shows a name as standard error does, each part an item of
  // the statement, as the console wraps them.
  screen->Say(
      {kDeletionLabel, screen->Shown(name), NameBlanks(name), date_text, " ", age, kDeletionEnd});
  return std::nullopt;
}

Stop RunLog::WriteLeft(std::string_view name, std::string_view date_text, int32_t age,
                       std::string_view why) {
  AddLeftLine(pending_, name, date_text, age, why);
  return EndLine();
}

Stop RunLog::WriteHeld(std::string_view why) {
  AddHeldLine(pending_, why);
  return EndLine();
}

void RunLog::WriteStop(std::string_view why) {
  // Before the block's header there is no block to end; after a failed
  // write, what the log takes is not known.
  if (!block_started_ || write_failed_ || (!collect_ && file_ == nullptr)) return;
  AddStoppedLine(pending_, why);
  // A stop of this line is not told: the stop being reported is the run's,
  // and standard error has told it.
  static_cast<void>(EndLine());
}

Stop RunLog::WriteSummary(int32_t deleted, int32_t found) {
  AddSummaryLine(pending_, deleted, found);
  return EndLine();
}

Stop RunLog::WriteEnd(const ClockReading& now) {
  AddEndLine(pending_, now);
  return EndLine();
}

Stop RunLog::WriteSeparator() {
  AddSeparatorLine(pending_);
  return EndLine();
}

}  // namespace tidewell
