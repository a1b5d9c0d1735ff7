// Output statements: items written in order to the console or the run log,
// ending the line or leaving it open. The console keeps its cursor column
// here, so that line wrapping and column placement live in one place; the
// run log writes each line to the file the moment it is complete.
#ifndef TIDEWELL_TEXT_OUTPUT_H_
#define TIDEWELL_TEXT_OUTPUT_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/number_text.h"

namespace tidewell {

inline constexpr std::string_view kLineEnd = "\r\n";

struct ConsoleState {
  int column = 1;  // counted from 1
  int width = 80;
};

struct LogChannel {
  // A dry run keeps the log's lines here, to show them, and opens no file.
  bool collect = false;
  std::string collected;
  bool open = false;
  std::unique_ptr<LogFile> file;
  std::string name;  // as it stands in the directory, for failure reports
  std::string pending;  // the open line, not yet in the file
};

struct OutputChannels {
  ConsoleState console;
  LogChannel log;
};

enum class Channel { kConsole, kRunLog };
enum class LineEnd { kOpen, kEnd };

/// One item of a statement: a text, written as it stands, or a whole number,
/// written in print-number form. An item lives for its statement alone and
/// shows a text that the statement holds: it copies nothing (a number's
/// text stands in the item itself), so it is never copied either.
struct Item {
  Item(const char* value) : text(value) {}
  Item(std::string_view value) : text(value) {}
  Item(const std::string& value) : text(value) {}
  Item(int32_t number);
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  std::string_view text;

 private:
  char number_[kNumberTextRoom];
};

/// Writes the items to one channel, then a line end when `end` says so.
void Output(Platform& platform, OutputChannels& channels, Channel channel,
            std::initializer_list<Item> items, LineEnd end);

/// Moves the console cursor to `column` of the current line; a column
/// outside 1 to the console width raises "Illegal function call".
void PlaceConsoleColumn(Platform& platform, ConsoleState& console, int column);

/// Writes out an open line and closes the log file. Safe to call when the
/// log is not open; reports what the system said of the last write or close.
DosError CloseLogChannel(LogChannel& log);

}  // namespace tidewell

#endif  // TIDEWELL_TEXT_OUTPUT_H_
