// Output statements to the console: items written in order, ending the line
// or leaving it open, the cursor's column kept, so that line wrapping lives
// in one place. The Console (text/console.h) says its lines through it, and
// the run log takes the same items (driver/run_log.h).
#ifndef TIDEWELL_TEXT_OUTPUT_H_
#define TIDEWELL_TEXT_OUTPUT_H_

#include <cstdint>
#include <initializer_list>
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

/// Writes the items to the console, then a line end when `end` says so.
void Output(ConsoleDevice& device, ConsoleState& console, std::initializer_list<Item> items,
            LineEnd end);

}  // namespace tidewell

#endif  // TIDEWELL_TEXT_OUTPUT_H_
