#include "text/output.h"

#include <string>

#include "text/number_text.h"

namespace tidewell {
namespace {

// Adds one item to the statement's bytes, starting it on a new line first
// when it does not fit in what is left of this one.
void ConsoleItem(ConsoleState& console, std::string_view text, std::string& bytes) {
  const int left = console.width - (console.column - 1);
  if (console.column > 1 && static_cast<int>(text.size()) > left) {
    bytes += kLineEnd;
    console.column = 1;
  }
  bytes += text;
  // A text longer than the line continues on the next row.
  const int used = console.column - 1 + static_cast<int>(text.size());
  console.column = used <= console.width ? used + 1 : used % console.width + 1;
}

}  // namespace

Item::Item(int32_t number) {
  const size_t length = PutNumberText(number, number_);
  number_[length] = ' ';
  text = std::string_view(number_, length + 1);
}

void Output(ConsoleDevice& device, ConsoleState& console, std::initializer_list<Item> items,
            LineEnd end) {
  // The statement goes to the screen in one write: a reader of a pipe, or a
  // terminal shared with standard error, never gets a line in pieces, and a
  // line costs one call, not one per item.
  std::string bytes;
  size_t length = end == LineEnd::kEnd ? kLineEnd.size() : 0;
  for (const Item& item : items) length += item.text.size();
  bytes.reserve(length + kLineEnd.size() * items.size());
  for (const Item& item : items) ConsoleItem(console, item.text, bytes);
  if (end == LineEnd::kEnd) {
    bytes += kLineEnd;
    console.column = 1;
  }
  if (!bytes.empty()) device.ConsoleWrite(bytes);
}

}  // namespace tidewell
