// The screen and standard error as the program writes them, as one object
// over the platform's console (as ninja's LinePrinter): the screen's lines
// and the column its cursor stands at, and the one place that writes a
// "tidewell: " line to standard error, in the words of its system.
#ifndef TIDEWELL_TEXT_CONSOLE_H_
#define TIDEWELL_TEXT_CONSOLE_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/fatal_stop.h"
#include "text/output.h"

namespace tidewell {

/// A line for standard error: "tidewell: WORDS" and its line end. Every
/// such line of the program is made here.
std::string ErrorLine(std::string_view words);

/// The line for standard error that tells a stop: "tidewell: " and its
/// FailureWords.
std::string FailureErrorLine(const FatalStop& stop, const CommandLineConventions& conventions);

/// What a line that points to the help names: 'tidewell --help', or on a
/// system of "/x" switches 'tidewell /?'.
std::string_view HelpCommand(const CommandLineConventions& conventions);

class Console {
 public:
  /// The console of `device`, 80 columns wide until set_width; its words
  /// are those of the system of `conventions`.
  Console(ConsoleDevice& device, const CommandLineConventions& conventions);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  /// The screen's width, as the device tells it.
  void set_width(int width) { state_.width = width; }

  /// Writes the items to the screen, then a line end when `end` says so.
  void Say(std::initializer_list<Item> items, LineEnd end = LineEnd::kEnd);
  /// Moves the cursor to `column` of the current line; a column outside 1
  /// to the screen's width stops with "Illegal function call".
  [[nodiscard]] Stop PlaceColumn(int column);

  /// "tidewell: WORDS" on standard error; `words` are as they are to be
  /// read, their names escaped.
  void Tell(std::string_view words);
  /// Tell, the program's own words as the system's admin reads them (a
  /// folder on Windows).
  void TellInSystemWords(std::string_view words);
  /// The line of a stop on standard error.
  void TellStop(const FatalStop& stop);

  /// A name as the lines the program adds to the screen show it, as
  /// standard error does: its control characters escaped, and where the
  /// screen's encoding is not UTF-8 its C1 bytes too.
  std::string Shown(std::string_view name);

  /// The words of the system the program runs on.
  const CommandLineConventions& conventions() const { return conventions_; }
  /// What a help line points to: 'tidewell --help', or 'tidewell /?'.
  std::string_view HelpCommand() const;
  /// The console under it, for what it asks of the device itself (the key
  /// wait, the screen's failure).
  ConsoleDevice& device() { return device_; }

 private:
  ConsoleDevice& device_;
  CommandLineConventions conventions_;
  ConsoleState state_;
};

}  // namespace tidewell

#endif  // TIDEWELL_TEXT_CONSOLE_H_
