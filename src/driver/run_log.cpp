#include "driver/run_log.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "text/clock_text.h"
#include "text/fatal_stop.h"
#include "text/number_text.h"

namespace tidewell {
namespace {

constexpr char kEndOfFileMark = '\x1A';
constexpr int64_t kMarkSearchBytes = 128;

[[noreturn]] void RaiseOpenFailure(DosError error) {
  switch (error) {
    case DosError::kPathNotFound:
      RaiseFatalStop(kPathNotFound, site::kLogOpen);
    case DosError::kSharingViolation:
    case DosError::kLockViolation:
      RaiseFatalStop(kPermissionDenied, site::kLogOpen);
    default:
      // A read-only log among them.
      RaiseFatalStop(kPathFileAccessError, site::kLogOpen);
  }
}

[[noreturn]] void RaiseCreateFailure(DosError error) {
  switch (error) {
    case DosError::kDirectoryFull:
      RaiseFatalStop(kTooManyFiles, site::kLogCreate);
    case DosError::kFileNotFound:
      RaiseFatalStop(kFileNotFound, site::kLogCreate);
    default:
      RaiseFatalStop(kPathFileAccessError, site::kLogCreate);
  }
}

// The name of an existing log of another case, such as TIDEWELL.LOG, or the
// log's own name when there is none.
std::string LogNameOnDisk(Platform& platform) {
  // The forms a DOS disk shows first, before reading the whole directory.
  for (const char* name : {"TIDEWELL.LOG", "tidewell.log"}) {
    DirectoryEntry entry;
    if (platform.LookUp(name, entry) == DosError::kNone) return name;
  }
  std::vector<DirectoryEntry> same;
  platform.ReadDirectory(
      [](std::string_view name) { return EqualsIgnoringCase(name, kRunLogName); },
      same);
  if (same.empty()) return std::string(kRunLogName);
  return std::min_element(same.begin(), same.end(),
                          [](const DirectoryEntry& a, const DirectoryEntry& b) {
                            return a.name < b.name;
                          })
      ->name;
}

// Cuts the log at its end-of-file mark, if any, and tells whether the text
// that the block will follow stops in the middle of a line.
bool CutAtEndOfFileMark(Platform& platform, int handle) {
  int64_t size = 0;
  if (platform.FileSize(handle, size) != DosError::kNone) {
    RaiseFatalStop(kPathFileAccessError, site::kLogPosition);
  }
  if (size == 0) return false;
  const int64_t start = std::max<int64_t>(0, size - kMarkSearchBytes);
  std::array<char, kMarkSearchBytes> tail{};
  size_t got = 0;
  const auto wanted = static_cast<size_t>(size - start);
  if (platform.ReadAt(handle, start, std::span<char>(tail.data(), wanted), got) !=
      DosError::kNone) {
    RaiseFatalStop(kPathFileAccessError, site::kLogPosition);
  }
  const auto mark = std::find(tail.begin(), tail.begin() + got, kEndOfFileMark);
  if (mark == tail.begin() + got) {
    // Torn by a power loss or an older crash. A line end of either kind
    // counts: a log edited on Unix ends its lines with LF alone.
    return got > 0 && tail[got - 1] != '\n';
  }
  if (platform.Truncate(handle, start + (mark - tail.begin())) != DosError::kNone) {
    RaiseFatalStop(kPathFileAccessError, site::kLogPosition);
  }
  return false;
}

void LogLine(Platform& platform, RunState& state,
             std::initializer_list<Item> items) {
  Output(platform, state.channels, Channel::kRunLog, items, LineEnd::kEnd);
}

void ClockLine(Platform& platform, RunState& state, std::string_view label) {
  // One reading for the line, so date and time are of the same instant.
  const ClockReading now = platform.Now();
  LogLine(platform, state, {label, ClockDateText(now), " @ ", ClockTimeText(now)});
}

}  // namespace

void OpenRunLog(Platform& platform, RunState& state) {
  int handle = -1;
  DosError error = platform.OpenFile(kRunLogName, false, handle);
  if (error == DosError::kFileNotFound) {
    const std::string name = LogNameOnDisk(platform);
    if (name != kRunLogName) error = platform.OpenFile(name, false, handle);
    if (error == DosError::kFileNotFound) {
      // Opens a log that appeared meanwhile instead of emptying it.
      error = platform.OpenFile(kRunLogName, true, handle);
      if (error != DosError::kNone) RaiseCreateFailure(error);
    }
  }
  if (error != DosError::kNone) RaiseOpenFailure(error);

  state.channels.log.open = true;
  state.channels.log.handle = handle;
  // The line end goes out with the header, in the same write, so that the
  // block's first line starts a line of its own.
  if (CutAtEndOfFileMark(platform, handle)) state.channels.log.pending = kLineEnd;
}

void WriteHeaderLine(Platform& platform, RunState& state) {
  ClockLine(platform, state, "* TideWell Runtime : ");
}

void WriteRetentionLine(Platform& platform, RunState& state) {
  Output(platform, state.channels, Channel::kRunLog,
         {"* Maximum Days Before Deletion :", state.RetentionDays},
         LineEnd::kOpen);
  LogLine(platform, state,
          {state.RetentionFromCommandTail ? "(from commandline)" : "(default)"});
}

void WriteDeletionLine(Platform& platform, RunState& state,
                       std::string_view deletion_name,
                       std::string_view date_text, int32_t FileAge) {
  // Name and blanks fill 13 columns, so the date stands in column 25.
  const size_t blanks = deletion_name.size() < 13 ? 13 - deletion_name.size() : 0;
  LogLine(platform, state,
          {"- Killed : ", deletion_name, std::string(blanks, ' '), date_text,
           " ", FileAge, "Days Old"});
}

void WriteSummaryLine(Platform& platform, RunState& state) {
  LogLine(platform, state,
          {"+ Total ", TrimmedNumberText(state.DeletedCount), "/",
           TrimmedNumberText(state.FoundCount), " deleted this run"});
}

void WriteEndLine(Platform& platform, RunState& state) {
  ClockLine(platform, state, "* TideWell Endtime : ");
}

void WriteSeparatorLine(Platform& platform, RunState& state) {
  LogLine(platform, state, {kSeparatorLine});
}

void CloseRunLog(Platform& platform, RunState& state) {
  const DosError error = CloseLogChannel(platform, state.channels.log);
  if (error == DosError::kDiskFull) RaiseFatalStop(kDiskFull, site::kLogClose);
  if (error != DosError::kNone) {
    RaiseFatalStop(kPathFileAccessError, site::kLogClose);
  }
}

}  // namespace tidewell
