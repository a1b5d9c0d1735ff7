#include "text/output.h"

#include "driver/service_failure.h"
#include "text/fatal_stop.h"
#include "text/number_text.h"

namespace tidewell {
namespace {

void ConsoleItem(Platform& platform, ConsoleState& console,
                 std::string_view text) {
  const int left = console.width - (console.column - 1);
  if (console.column > 1 && static_cast<int>(text.size()) > left) {
    platform.ConsoleWrite(kLineEnd);
    console.column = 1;
  }
  platform.ConsoleWrite(text);
  // A text longer than the line continues on the next row.
  const int used = console.column - 1 + static_cast<int>(text.size());
  console.column = used <= console.width ? used + 1 : used % console.width + 1;
}

// What became of a line that the log did not take whole.
struct AppendResult {
  DosError error = DosError::kNone;
  bool torn = false;  // part of it stayed in the file
  std::string detail;  // why it could not be cut back off
};

// Appends the bytes whole or not at all: half a line would run into the
// next run's first one, so a write that the disk takes only in part is cut
// back off to where it began. Under the run's lock, with every write at the
// end, that is the file's end after the failure less what the write placed;
// the size is asked for only then, as a failure is rare.
AppendResult AppendWhole(Platform& platform, const LogChannel& log, std::string_view bytes) {
  AppendResult result;
  size_t placed = 0;
  result.error = platform.Append(log.handle, bytes, placed);
  if (result.error == DosError::kNone || placed == 0) return result;
  int64_t size = 0;
  if (platform.FileSize(log.handle, size) != DosError::kNone ||
      size < static_cast<int64_t>(placed) ||
      platform.Truncate(log.handle, size - static_cast<int64_t>(placed)) != DosError::kNone) {
    result.torn = true;
    result.detail = platform.LastErrorText();
  }
  return result;
}

[[noreturn]] void RaiseLogWriteFailure(const LogChannel& log, const AppendResult& result) {
  if (result.torn) {
    RaiseServiceFailure(Service::kLogWrite, result.error, log.name,
                        "part of a line could not be cut back", result.detail);
  }
  RaiseServiceFailure(Service::kLogWrite, result.error, log.name);
}

}  // namespace

Item::Item(int32_t number) {
  const size_t length = PutNumberText(number, number_);
  number_[length] = ' ';
  text = std::string_view(number_, length + 1);
}

void Output(Platform& platform, OutputChannels& channels, Channel channel,
            std::initializer_list<Item> items, LineEnd end) {
  if (channel == Channel::kConsole) {
    for (const Item& item : items) {
      ConsoleItem(platform, channels.console, item.text);
    }
    if (end == LineEnd::kEnd) {
      platform.ConsoleWrite(kLineEnd);
      channels.console.column = 1;
    }
    return;
  }

  LogChannel& log = channels.log;
  for (const Item& item : items) log.pending += item.text;
  if (end == LineEnd::kOpen) return;
  log.pending += kLineEnd;
  if (log.collect) {
    log.collected += log.pending;
    log.pending.clear();
    return;
  }
  // One write per complete line: a run that is stopped short keeps every
  // line it finished, and never leaves half of one behind.
  const AppendResult result = AppendWhole(platform, log, log.pending);
  log.pending.clear();
  if (result.error != DosError::kNone) RaiseLogWriteFailure(log, result);
}

void PlaceConsoleColumn(Platform& platform, ConsoleState& console,
                        int column) {
  if (column < 1 || column > console.width) {
    RaiseFatalStop(kIllegalFunctionCall, site::kColumnPlacement, "screen",
                   "column " + std::to_string(column) + " is outside the screen's " +
                       std::to_string(console.width) + " columns");
  }
  platform.ConsoleMoveToColumn(console.column, column);
  console.column = column;
}

DosError CloseLogChannel(Platform& platform, LogChannel& log) {
  if (!log.open) return DosError::kNone;
  DosError error = DosError::kNone;
  if (!log.pending.empty()) error = AppendWhole(platform, log, log.pending).error;
  log.pending.clear();
  log.open = false;
  // Once a run, not once a line: what the run did is on the disk before it
  // says it has ended.
  const DosError synced = platform.SyncFile(log.handle);
  const DosError closed = platform.CloseFile(log.handle);
  log.handle = -1;
  if (error != DosError::kNone) return error;
  return synced != DosError::kNone ? synced : closed;
}

}  // namespace tidewell
