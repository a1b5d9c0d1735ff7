#include "driver/run_log.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dos/dos_names.h"
#include "dos/dos_search.h"
#include "driver/service_failure.h"
#include "listing/mail_listing.h"
#include "text/clock_text.h"
#include "text/fatal_stop.h"
#include "text/number_text.h"

namespace tidewell {
namespace {

constexpr char kEndOfFileMark = '\x1A';
constexpr int64_t kMarkSearchBytes = 128;

// Why an existing log was refused, in plain words, from what stands under
// its name; the table's words when nothing there explains it.
std::string_view RefusalCause(Platform& platform, const std::string& name) {
  // The open goes by the mode alone, and so does its reason.
  DirectoryEntry entry;
  if (platform.LookUpWithoutDosAttrib(name, entry) != DosError::kNone) return {};
  switch (entry.kind) {
    case EntryKind::kSymlink:
      return "is a symbolic link, not followed";
    case EntryKind::kDirectory:
      return "is a directory, not a log";
    case EntryKind::kOther:
      return "is not a regular file (a FIFO, device or socket), not opened";
    case EntryKind::kRegular:
      break;
  }
  if (entry.links > 1) return "has other names (hard links)";
  return entry.owner_writable ? "access denied" : "read-only, cannot append";
}

[[noreturn]] void RaiseOpenFailure(Platform& platform, Service service,
                                   const std::string& name, DosError error) {
  // A refused access gets the reason that stands in the directory.
  if (error == DosError::kAccessDenied) {
    RaiseServiceFailure(service, error, name, RefusalCause(platform, name));
  }
  RaiseServiceFailure(service, error, name);
}

// The name of an existing log of another case, such as TIDEWELL.LOG, or the
// log's own name when there is none. Of two in other capitals, the first in
// directory order: the one that a Samba client and the Windows build open
// under the log's name, so that every run appends to the same record. The
// reading is the run's one reading of its directory, for the listing too.
std::string LogNameOnDisk(Platform& platform, NameReading& reading) {
  std::string found;
  ReadMatchingNames(platform, kMailMask, static_cast<size_t>(kMostListingEntries), reading,
                    [&found](std::string_view name) {
                      if (found.empty() && EqualsIgnoringCase(name, kRunLogName)) {
                        found = std::string(name);
                      }
                    });
  // Without the whole reading the log's name is not known, and a log made
  // under its own name beside one in other capitals would split the record.
  if (reading.error != DosError::kNone) {
    RaiseListingFailure(reading.error, {}, reading.error_text);
  }
  return found.empty() ? std::string(kRunLogName) : found;
}

// Cuts the log at its end-of-file mark, if any, and tells whether the text
// that the block will follow stops in the middle of a line.
bool CutAtEndOfFileMark(Platform& platform, const LogChannel& log) {
  const int handle = log.handle;
  const auto refuse = [&log](DosError error) {
    RaiseServiceFailure(Service::kLogPosition, error, log.name);
  };
  int64_t size = 0;
  if (const DosError error = platform.FileSize(handle, size); error != DosError::kNone) {
    refuse(error);
  }
  if (size == 0) return false;
  const int64_t start = std::max<int64_t>(0, size - kMarkSearchBytes);
  std::array<char, kMarkSearchBytes> tail{};
  size_t got = 0;
  const auto wanted = static_cast<size_t>(size - start);
  if (const DosError error =
          platform.ReadAt(handle, start, std::span<char>(tail.data(), wanted), got);
      error != DosError::kNone) {
    refuse(error);
  }
  const auto mark = std::find(tail.begin(), tail.begin() + got, kEndOfFileMark);
  if (mark == tail.begin() + got) {
    // Torn by a power loss or an older crash. A line end of either kind
    // counts: a log edited on Unix ends its lines with LF alone.
    return got > 0 && tail[got - 1] != '\n';
  }
  if (const DosError error = platform.Truncate(handle, start + (mark - tail.begin()));
      error != DosError::kNone) {
    refuse(error);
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

void OpenRunLog(Platform& platform, RunState& state, NameReading& directory) {
  int handle = -1;
  std::string name(kRunLogName);
  DosError error = platform.OpenFile(name, false, handle);
  if (error == DosError::kFileNotFound) {
    name = LogNameOnDisk(platform, directory);
    if (name != kRunLogName) error = platform.OpenFile(name, false, handle);
    if (error == DosError::kFileNotFound) {
      // Opens a log that appeared meanwhile instead of emptying it.
      name = kRunLogName;
      error = platform.OpenFile(name, true, handle);
      if (error != DosError::kNone) RaiseOpenFailure(platform, Service::kLogCreate, name, error);
    }
  }
  if (error != DosError::kNone) RaiseOpenFailure(platform, Service::kLogOpen, name, error);

  LogChannel& log = state.channels.log;
  log.open = true;
  log.handle = handle;
  log.name = name;
  // The line end goes out with the header, in the same write, so that the
  // block's first line starts a line of its own.
  if (CutAtEndOfFileMark(platform, log)) log.pending = kLineEnd;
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
  constexpr std::string_view kKilled = "- Killed : ";
  constexpr std::string_view kDaysOld = "Days Old";
  const size_t blanks = deletion_name.size() < 13 ? 13 - deletion_name.size() : 0;
  // One line per deleted file: put together in place, as one item.
  char line[96];
  const size_t needed = kKilled.size() + deletion_name.size() + blanks + date_text.size() + 1 +
                        kNumberTextRoom + kDaysOld.size();
  if (needed > sizeof line) {
    LogLine(platform, state,
            {kKilled, deletion_name, std::string(blanks, ' '), date_text, " ", FileAge,
             kDaysOld});
    return;
  }
  char* at = line;
  const auto put = [&at](std::string_view text) { at += text.copy(at, text.size()); };
  put(kKilled);
  put(deletion_name);
  at = std::fill_n(at, blanks, ' ');
  put(date_text);
  *at++ = ' ';
  // The age in print-number form: its sign place, digits and a blank.
  at += PutNumberText(FileAge, at);
  *at++ = ' ';
  put(kDaysOld);
  LogLine(platform, state, {std::string_view(line, static_cast<size_t>(at - line))});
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
  const std::string& name = state.channels.log.name;
  const DosError error = CloseLogChannel(platform, state.channels.log);
  if (error != DosError::kNone) {
    RaiseServiceFailure(Service::kLogClose, error, name);
  }
}

}  // namespace tidewell
