/*
 * Writes statement items to the console while tracking the cursor column in ConsoleState. Each
 * write, line end and column move updates that column, because the wrap decision for the next item
 * depends on it.
 */
#include "text/output.h"

#include "text/fatal_stop.h"
#include "text/number_text.h"

namespace tidewell {
namespace {

void ConsoleItem(Platform& platform, ConsoleState& console, std::string_view text) {
  const int left = console.width - (console.column - 1);
  // An item that does not fit moves whole to a new line, unless it already starts at column 1.
  // With width 80 and column 78, three characters fit and four wrap.
  if (console.column > 1 && static_cast<int>(text.size()) > left) {
    platform.ConsoleWrite(kLineEnd);
    console.column = 1;
  }
  platform.ConsoleWrite(text);
  // A text longer than the line continues on the next row.
  const int used = console.column - 1 + static_cast<int>(text.size());
  // A row filled exactly leaves column 81, so the next non-empty item starts a new line. A text of
  // 170 characters from column 1 ends at column 11.
  console.column = used <= console.width ? used + 1 : used % console.width + 1;
}

}  // namespace

Item::Item(int32_t number) {
  const size_t length = PutNumberText(number, number_);
  number_[length] = ' ';
  text = std::string_view(number_, length + 1);
}

void Output(Platform& platform, ConsoleState& console, std::initializer_list<Item> items,
            LineEnd end) {
  for (const Item& item : items) ConsoleItem(platform, console, item.text);
  if (end == LineEnd::kEnd) {
    platform.ConsoleWrite(kLineEnd);
    console.column = 1;
  }
}

void PlaceConsoleColumn(Platform& platform, ConsoleState& console, int column) {
  if (column < 1 || column > console.width) {
    RaiseFatalStop(kIllegalFunctionCall, site::kColumnPlacement, "screen",
                   "column " + std::to_string(column) + " is outside the screen's " +
                       std::to_string(console.width) + " columns");
  }
  platform.ConsoleMoveToColumn(console.column, column);
  console.column = column;
}

}  // namespace tidewell
