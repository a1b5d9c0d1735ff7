// The lines of --check's checklist: one a question, with its mark, its
// answer and, under a note or a failure, its fix, in the words of the
// system the program runs on; and how those lines show a name, or a word
// of a command to type.
#ifndef TIDEWELL_DRIVER_SETUP_CHECKLIST_H_
#define TIDEWELL_DRIVER_SETUP_CHECKLIST_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tidewell {

/// How a line's answer stands: well, worth knowing but no hindrance to the
/// run, or in the way of the run's work.
enum class CheckMark { kOk, kNote, kFail };

class Checklist {
 public:
  /// Lines that show names as `device` shows them, in the words of the
  /// system of `command_line`.
  Checklist(CommandLine& command_line, ConsoleDevice& device)
      : command_line_(command_line), device_(device) {}

  /// One question's line, "ok    log: ...", and under a note or a failure
  /// its fix. The program's own words are told as the system's admin reads
  /// them (a folder on Windows); names are escaped before they come here.
  void Add(CheckMark mark, std::string_view question, std::string_view answer,
           std::string_view fix = {});
  /// A line of its own, as it is.
  void Say(std::string_view line);
  int failed() const { return failed_; }
  int asked() const { return asked_; }
  const std::string& text() const { return text_; }

  /// A name as a line shows it: its control characters escaped.
  std::string Shown(std::string_view name);
  /// A word of a command to type: quoted for the shell when it needs it.
  std::string CommandWord(const std::string& word);
  /// True where the fixes are Windows commands ("attrib", "/M").
  bool windows();

 private:
  std::string Words(std::string_view words) const;

  CommandLine& command_line_;
  ConsoleDevice& device_;
  std::string text_;
  int failed_ = 0;
  int asked_ = 0;
};

/// " (OWNER's)", or "" where the system does not tell the owner.
std::string OwnedWords(const std::string& owner);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_SETUP_CHECKLIST_H_
