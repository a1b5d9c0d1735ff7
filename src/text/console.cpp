/*
 * Puts text on the screen and on standard error through one device. Screen output and cursor moves
 * share one state, whose column and width decide where a move starts and whether it is allowed.
 * Standard error lines leave that state alone and get their prefix and line end from a single
 * function.
 */
#include "text/console.h"

#include <string>

#include "text/quoting.h"

namespace tidewell {

std::string ErrorLine(std::string_view words) {
  std::string line = "tidewell: ";
  line += words;
  line += '\n';
  return line;
}

std::string FailureErrorLine(const FatalStop& stop, const CommandLineConventions& conventions) {
  return ErrorLine(FailureWords(stop, conventions));
}

Console::Console(ConsoleDevice& device, const CommandLineConventions& conventions)
    : device_(device), conventions_(conventions) {}

void Console::Say(std::initializer_list<Item> items, LineEnd end) {
  Output(device_, state_, items, end);
}

// With a width of 80, columns 1 and 80 pass, while 0 and 81 stop before the device or the kept
// column changes.
Stop Console::PlaceColumn(int column) {
  if (column < 1 || column > state_.width) {
    return FatalStop{kIllegalFunctionCall,
                     site::kColumnPlacement,
                     "screen",
                     "column " + std::to_string(column) + " is outside the screen's " +
                         std::to_string(state_.width) + " columns",
                     {}};
  }
  // The device gets the old column as well, so the kept one is updated only afterwards.
  device_.ConsoleMoveToColumn(state_.column, column);
  state_.column = column;
  return std::nullopt;
}

void Console::Tell(std::string_view words) { device_.ErrorWrite(ErrorLine(words)); }

void Console::TellInSystemWords(std::string_view words) {
  device_.ErrorWrite(SystemWords(ErrorLine(words), conventions_));
}

void Console::TellStop(const FatalStop& stop) {
  device_.ErrorWrite(FailureErrorLine(stop, conventions_));
}

std::string Console::Shown(std::string_view name) {
  return EscapeControls(name, device_.EightBitControls());
}

std::string_view HelpCommand(const CommandLineConventions& conventions) {
  return conventions.slash_switches ? "'tidewell /?'" : "'tidewell --help'";
}

// The qualifier is needed: the member's name hides the free function here.
std::string_view Console::HelpCommand() const { return tidewell::HelpCommand(conventions_); }

}  // namespace tidewell
