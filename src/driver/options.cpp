#include "driver/options.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "dos/ascii.h"
#include "text/command_tail.h"
#include "text/console.h"
#include "text/quoting.h"

namespace tidewell {
namespace {

// The value of a whole number of 1 or more, decimal digits alone; nothing
// for anything else, a sign, a blank, an exponent or a number too large.
std::optional<int64_t> CountOf(std::string_view text) {
  constexpr int64_t kLargest = 2147483647;
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (!IsAsciiDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > kLargest) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return value;
}

}  // namespace

bool TakeHistory(Options& options, std::optional<std::string_view> runs) {
  options.history = true;
  if (!runs) return true;
  const std::optional<int64_t> count = CountOf(*runs);
  if (!count) return false;
  options.history_runs = *count;
  return true;
}

bool TakeDirectory(Options& options, std::optional<std::string_view> directory) {
  options.directories.emplace_back(*directory);
  return true;
}

// N files, or P% of those found, P at most 100.
bool TakeMaxDelete(Options& options, std::optional<std::string_view> argument) {
  std::string_view value = *argument;
  DeleteCap cap;
  cap.percent = !value.empty() && value.back() == '%';
  if (cap.percent) value.remove_suffix(1);
  const std::optional<int64_t> count = CountOf(value);
  if (!count || (cap.percent && *count > 100)) return false;
  cap.value = *count;
  options.max_delete = cap;
  return true;
}

namespace {

const OptionRow* RowOfLetter(char letter) {
  if (letter == '?') letter = 'h';
  for (const OptionRow& row : kOptionRows) {
    if (row.letter == letter) return &row;
  }
  return nullptr;
}

const OptionRow* RowOfSwitch(char letter) {
  const char upper = AsciiUpper(letter);
  for (const OptionRow& row : kOptionRows) {
    if (row.slash != '\0' && row.slash == upper) return &row;
  }
  return nullptr;
}

void Misuse(Options& options, OptionError error, std::string misused,
            std::vector<std::string> candidates = {}) {
  if (options.error != OptionError::kNone) return;
  options.error = error;
  options.misused = std::move(misused);
  options.candidates = std::move(candidates);
}

void Unknown(Options& options, const std::string& word) {
  if (options.error != OptionError::kNone) return;
  options.error = OptionError::kUnknown;
  options.unknown = word;
}

// Hands the row its argument; one it cannot take is told under the name
// the option was given by, and so are the cap and the history afterwards,
// `joiner` standing between the name and the value as it did.
void Take(Options& options, const OptionRow& row, std::optional<std::string_view> argument,
          const std::string& given_as, std::string_view joiner = "=") {
  if (row.take(options, argument)) {
    if (row.name == "max-delete") options.max_delete_as = given_as + std::string(joiner);
    if (row.name == "history") options.history_as = given_as;
    return;
  }
  if (options.error != OptionError::kNone) return;
  Misuse(options, OptionError::kBadArgument, given_as);
  options.argument = std::string(argument.value_or(""));
}

// "--name", "--name=value" or a start of a name, as getopt_long takes them:
// an exact name first, else the one option whose name starts so.
void TakeLong(const std::vector<std::string>& words, size_t& at, Options& options) {
  const std::string& word = words[at];
  const std::string_view body = std::string_view(word).substr(2);
  const size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  const OptionRow* chosen = nullptr;
  std::vector<std::string> starting;
  for (const OptionRow& row : kOptionRows) {
    if (row.name == name) {
      chosen = &row;
      starting.clear();
      break;
    }
    if (!name.empty() && row.name.substr(0, name.size()) == name) {
      chosen = &row;
      starting.push_back("--" + std::string(row.name));
    }
  }
  if (chosen == nullptr) return Unknown(options, word);
  if (starting.size() > 1) {
    return Misuse(options, OptionError::kAmbiguous, "--" + std::string(name), std::move(starting));
  }
  const std::string full = "--" + std::string(chosen->name);
  std::optional<std::string_view> argument;
  if (equals != std::string_view::npos) argument = body.substr(equals + 1);
  switch (chosen->argument) {
    case ArgumentKind::kNone:
      if (argument) return Misuse(options, OptionError::kArgumentNotAllowed, full);
      break;
    case ArgumentKind::kDirectory:
    case ArgumentKind::kNumber:
      if (!argument) {
        if (at + 1 >= words.size()) {
          return Misuse(options, OptionError::kArgumentRequired, full);
        }
        argument = words[++at];
      }
      break;
    case ArgumentKind::kOptionalNumber:
      break;
  }
  Take(options, *chosen, argument, full, "=");
}

// Short options, one letter each, as many as the word holds; one that takes
// an argument takes the rest of the word, or else (unless the argument is
// optional) the next word. A word with a letter that is no option is
// unknown as a whole, and none of its letters counts.
void TakeShort(const std::vector<std::string>& words, size_t& at, Options& options) {
  const std::string& word = words[at];
  std::vector<std::pair<const OptionRow*, std::optional<std::string>>> taken;
  for (size_t i = 1; i < word.size(); ++i) {
    const OptionRow* row = RowOfLetter(word[i]);
    if (row == nullptr) return Unknown(options, word);
    if (row->argument == ArgumentKind::kNone) {
      taken.emplace_back(row, std::nullopt);
      continue;
    }
    if (i + 1 < word.size()) {
      taken.emplace_back(row, word.substr(i + 1));
    } else if (row->argument == ArgumentKind::kOptionalNumber) {
      taken.emplace_back(row, std::nullopt);
    } else if (at + 1 < words.size()) {
      taken.emplace_back(row, words[++at]);
    } else {
      return Misuse(options, OptionError::kArgumentRequired, std::string{'-', word[i]});
    }
    break;
  }
  for (const auto& [row, argument] : taken) {
    Take(options, *row, argument, std::string{'-', row->letter});
  }
}

// The switches of Windows' own form, as its own commands take them (forfiles,
// robocopy, xcopy): a letter in any case, beside the dash forms, its value
// the next word or joined by a colon ("/M 50", "/M:50%", "/H:5"), several
// in one word each with its slash ("/N/K", "/N/C DIR"), and "/?" and
// "/HELP" for the help. Any other word that begins with "/" is an unknown
// option, rather than read as a number of days.
bool IsSlashSwitch(const std::string& word, const CommandLineConventions& conventions) {
  return conventions.slash_switches && !word.empty() && word[0] == '/';
}

// Whether `text` is `word` (in capitals) in either case.
bool IsSwitchWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (AsciiUpper(text[i]) != word[i]) return false;
  }
  return true;
}

const OptionRow* RowOfSwitchWord(std::string_view text) {
  if (IsSwitchWord(text, "HELP")) return RowOfSwitch('?');
  for (const OptionRow& row : kOptionRows) {
    if (!row.slash_word.empty() && IsSwitchWord(text, row.slash_word)) return &row;
  }
  return nullptr;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsAsciiDigit);
}

// "/NK": switches run together without their slashes, which robocopy and
// xcopy do not take either; letters so joined could as well be a word
// ("/HELP"), so each switch is asked to carry its own slash.
bool JoinedSwitches(const std::string& word, std::vector<std::string>& each) {
  each.clear();
  for (const char c : std::string_view(word).substr(1)) {
    if (c == '/') continue;
    if (RowOfSwitch(c) == nullptr) return false;
    each.push_back(std::string{'/', c});
  }
  return each.size() > 1;
}

// One switch of a "/" word: its row, the switch as typed, and the value
// joined to it by a colon, which runs to the end of the word.
struct SlashPiece {
  const OptionRow* row;
  std::string given_as;
  std::optional<std::string> value;
};

// The switches of the word, in order; none when one part of it is no switch.
std::vector<SlashPiece> SlashPieces(const std::string& word) {
  std::vector<SlashPiece> pieces;
  for (size_t start = 0; start < word.size();) {
    const size_t body = start + 1;
    if (body + 1 < word.size() && word[body + 1] == ':') {
      const OptionRow* row = RowOfSwitch(word[body]);
      if (row == nullptr) return {};
      pieces.push_back({row, word.substr(start, 2), word.substr(body + 2)});
      break;
    }
    const size_t end = std::min(word.find('/', body), word.size());
    const std::string_view piece = std::string_view(word).substr(body, end - body);
    const OptionRow* row = nullptr;
    if (piece.size() == 1) {
      row = RowOfSwitch(piece[0]);
    } else {
      row = RowOfSwitchWord(piece);
    }
    if (row == nullptr) return {};
    pieces.push_back({row, word.substr(start, end - start), std::nullopt});
    start = end;
  }
  return pieces;
}

void TakeSlashSwitch(const std::vector<std::string>& words, size_t& at, Options& options) {
  const std::string& word = words[at];
  const std::vector<SlashPiece> pieces = SlashPieces(word);
  if (pieces.empty()) {
    std::vector<std::string> each;
    if (JoinedSwitches(word, each) && options.error == OptionError::kNone) {
      options.error = OptionError::kJoinedSwitches;
      options.unknown = word;
      options.candidates = std::move(each);
      return;
    }
    return Unknown(options, word);
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    const SlashPiece& piece = pieces[i];
    // Only the word's last switch can take the next word as its value.
    const bool last = i + 1 == pieces.size();
    std::optional<std::string_view> argument = piece.value;
    std::string_view joiner = ":";
    switch (piece.row->argument) {
      case ArgumentKind::kNone:
        if (argument) return Misuse(options, OptionError::kArgumentNotAllowed, piece.given_as);
        break;
      case ArgumentKind::kDirectory:
      case ArgumentKind::kNumber:
        if (!argument) {
          if (!last || at + 1 >= words.size()) {
            return Misuse(options, OptionError::kArgumentRequired, piece.given_as);
          }
          argument = words[++at];
          joiner = " ";
        }
        break;
      case ArgumentKind::kOptionalNumber:
        // "/H 5" as "/M 5": the next word is the count when it is digits
        // alone ("/H 0" is refused as "/H:0" is); any other word is a word
        // of its own.
        if (!argument && last && at + 1 < words.size() && AllDigits(words[at + 1])) {
          argument = words[++at];
          joiner = " ";
        }
        break;
    }
    Take(options, *piece.row, argument, piece.given_as, joiner);
  }
}

bool NamesPath(std::string_view word, const CommandLineConventions& conventions) {
  if (word.find('/') != std::string_view::npos) return true;
  if (!conventions.dos_paths) return false;
  return word.find('\\') != std::string_view::npos ||
         (word.size() >= 2 && IsAsciiLetter(word[0]) && word[1] == ':');
}

}  // namespace

namespace {

// The help's words where the two systems' differ: a Linux shell's paths,
// switches and words, or those of cmd.exe.
struct HelpText {
  std::string_view posix;
  std::string_view windows;
};

constexpr HelpText kHelpBefore[] = {
    {"Usage: tidewell [OPTION]... [DAYS]\n"
     "Delete the Brix mail files (MAIL*.DAT) of the current directory that are\n"
     "at least DAYS days old, and append a report of the run to TideWell.Log.\n",
     "Usage: tidewell [OPTION]... [DAYS]\n"
     "Delete the Brix mail files (MAIL*.DAT) of the current folder that are at\n"
     "least DAYS days old, and append a report of the run to TideWell.Log.\n"},
    {"\n"
     "DAYS is the retention, 30 when it is missing, 0 or negative. It is read as\n"
     "a number (45, 1.5, 1E2, &H1E for hexadecimal, &O36 for octal) and rounded\n"
     "to a whole number of days, a tie going to the even one; text after the\n",
     {}},
    {"number is ignored, and units are not read (2w is 2 days). A word with a\n"
     "\"/\" in it is a path, not a number: the directory goes after -C. A file\n"
     "dated today is 0 days old; one dated after today is never deleted.\n",
     "number is ignored, and units are not read (2w is 2 days). In cmd.exe a\n"
     "number with & needs a caret: ^&H1E. A word with a \"\\\" or \"/\" in it,\n"
     "or a drive (D:), is a path, not a number: the folder goes after /C. A\n"
     "file dated today is 0 days old; one dated after today is never deleted.\n"},
    {"\n"
     "Options, anywhere on the line; long ones may be cut to a start of their\n"
     "name that only they have (--dry), and -? is -h. Any other word that\n"
     "begins with - and is no number (-5 is one) is an unknown option:\n",
     "\n"
     "Options, anywhere on the line, the /X forms in either case and several\n"
     "in one word each with its slash (/N/K, not /NK); /HELP and -? are /?\n"
     "too; long ones may be cut to a start of their name that only they have\n"
     "(--dry). Any other word that begins with / or - and is no number (-5\n"
     "is one) is an unknown option:\n"},
};

constexpr HelpText kHelpAfter[] = {
    {"\n"
     "Exit status: 0 when the run completed; 1 when it stopped on a failure (the\n"
     "report line says which, and standard error names the file and the cause),\n"
     "when DIR cannot be entered, or when -k left a mail file that was old\n"
     "enough; 2 for a misused option or a path in place of DAYS, when nothing is\n"
     "done; 25 when more would go than --max-delete allows, and none went.\n"
     "\n"
     "Examples:\n"
     "  tidewell -C /srv/brix/mail 14     delete mail 14 or more days old there\n"
     "  tidewell -n -C /srv/brix/mail 14  show what that would do\n"
     "  tidewell -k -C /srv/brix/mail 14  go on past a file that cannot go\n",
     "\n"
     "Exit status (ERRORLEVEL in cmd.exe): 0 when the run completed; 1 when it\n"
     "stopped on a failure (the report line says which, and standard error\n"
     "names the file and the cause), when DIR cannot be entered, or when /K\n"
     "left a mail file that was old enough; 2 for a misused or unknown option\n"
     "or a path in place of DAYS, when nothing is done; 25 when more would go\n"
     "than /M allows, and none went.\n"
     "\n"
     "Examples, at a cmd.exe prompt:\n"
     "  tidewell /C D:\\BRIX\\MAIL 14     delete mail 14 or more days old there\n"
     "  tidewell /N /C D:\\BRIX\\MAIL 14  show what that would do\n"
     "  tidewell /K /C D:\\BRIX\\MAIL 14  go on past a file that cannot go\n"
     "Every night: the Task Scheduler (schtasks); see tidewell.txt.\n"},
};

// How the option is written: "-C, --directory=DIR", or on Windows
// "/C DIR, -C DIR, --directory=DIR".
std::string OptionForms(const OptionRow& row, bool windows) {
  const bool required =
      row.argument == ArgumentKind::kDirectory || row.argument == ArgumentKind::kNumber;
  std::string forms;
  const auto add = [&forms](std::string_view form) {
    if (!forms.empty()) forms += ", ";
    forms += form;
  };
  if (windows && !row.slash_word.empty()) add("/" + std::string(row.slash_word));
  if (windows && row.slash != '\0') {
    std::string slash{'/', row.slash};
    if (required) slash += " " + std::string(row.value);
    if (row.argument == ArgumentKind::kOptionalNumber) slash += " [" + std::string(row.value) + "]";
    add(slash);
    if (row.argument == ArgumentKind::kOptionalNumber) {
      add(std::string{'/', row.slash, ':'} + std::string(row.value));
    }
  }
  if (row.letter != '\0') {
    std::string dash{'-', row.letter};
    if (windows && required) dash += " " + std::string(row.value);
    add(dash);
  }
  std::string name = "--" + std::string(row.name);
  if (required) name += "=" + std::string(row.value);
  if (row.argument == ArgumentKind::kOptionalNumber) name += "[=" + std::string(row.value) + "]";
  // On Linux the long names stand in a column of their own.
  if (!windows && row.letter == '\0') return "    " + name;
  add(name);
  return forms;
}

// One option's lines: its forms, and what it does in a column of its own,
// beside the forms where they leave room and else under them.
void AddOptionHelp(std::string& text, std::string_view forms, std::string_view help,
                   size_t column) {
  std::string line = "  " + std::string(forms);
  if (line.size() + 2 > column) {
    text += line + "\n";
    line.clear();
  }
  for (size_t start = 0; start <= help.size();) {
    const size_t end = std::min(help.find('\n', start), help.size());
    line.resize(column, ' ');
    text += line + std::string(help.substr(start, end - start)) + "\n";
    line.clear();
    start = end + 1;
  }
}

}  // namespace

std::string UsageText(const CommandLineConventions& conventions) {
  const bool windows = conventions.slash_switches;
  // The column where an option's words begin.
  const size_t column = windows ? 19 : 23;
  const auto words = [windows](const HelpText& text) {
    return windows && !text.windows.empty() ? text.windows : text.posix;
  };
  std::string text;
  for (const HelpText& part : kHelpBefore) text += words(part);
  for (const std::string_view name : kHelpOrder) {
    for (const OptionRow& row : kOptionRows) {
      if (row.name != name) continue;
      AddOptionHelp(text, OptionForms(row, windows),
                    windows && !row.windows_help.empty() ? row.windows_help : row.help, column);
    }
  }
  AddOptionHelp(text, "--", "end the options; the words after it are DAYS", column);
  for (const HelpText& part : kHelpAfter) text += words(part);
  return text;
}

Options ParseOptions(const std::vector<std::string>& words,
                     const CommandLineConventions& conventions) {
  Options options;
  bool options_ended = false;
  bool first_tail_word = true;
  for (size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (!options_ended) {
      if (word == "--") {
        options_ended = true;
        continue;
      }
      if (word.rfind("--", 0) == 0) {
        TakeLong(words, at, options);
        continue;
      }
      if (word.size() > 1 && word[0] == '-' && (IsAsciiLetter(word[1]) || word[1] == '?')) {
        TakeShort(words, at, options);
        continue;
      }
      // "-5" is a number of days; "-", "-!" or "-#" is none, and read as
      // the tail it would be a run with the default days.
      if (!word.empty() && word[0] == '-' && !BeginsWithNumber(word)) {
        Unknown(options, word);
        continue;
      }
      if (IsSlashSwitch(word, conventions)) {
        TakeSlashSwitch(words, at, options);
        continue;
      }
    }
    if (options.path_word.empty() && NamesPath(word, conventions)) options.path_word = word;
    if (!first_tail_word) options.tail += ' ';
    options.tail += word;
    options.tail_words.push_back(word);
    first_tail_word = false;
  }
  return options;
}

std::string UsageErrorWords(const Options& options, CommandLine& command_line) {
  const auto shown = [&command_line](const std::string& word) {
    return QuotedWord(command_line.ShownWord(word));
  };
  // A Windows admin is pointed to the forms that cmd.exe takes.
  const bool windows = command_line.Conventions().slash_switches;
  std::string line;
  switch (options.error) {
    case OptionError::kNone:
      if (options.path_word.empty()) return {};
      return line + shown(options.path_word) +
             (windows ? " is not a number of days; to prune another folder use /C DIR"
                      : " is not a number of days; to prune another directory use -C DIR");
    case OptionError::kUnknown:
      line += "unknown option " + shown(options.unknown);
      break;
    case OptionError::kJoinedSwitches: {
      std::string joined;
      std::string apart;
      for (const std::string& each : options.candidates) {
        joined += each;
        apart += (apart.empty() ? "" : " ") + each;
      }
      line += "unknown option " + shown(options.unknown) +
              "; each switch has its own slash: " + joined + " or " + apart;
      break;
    }
    case OptionError::kArgumentNotAllowed:
      line += "option '" + options.misused + "' doesn't allow an argument";
      break;
    case OptionError::kArgumentRequired:
      // getopt_long names a short option by its letter alone.
      line += options.misused.size() == 2 && options.misused[0] == '-'
                  ? "option requires an argument -- '" + options.misused.substr(1) + "'"
                  : "option '" + options.misused + "' requires an argument";
      break;
    case OptionError::kAmbiguous:
      line += "option " + shown(options.misused) + " is ambiguous; possibilities:";
      for (const std::string& candidate : options.candidates) line += " '" + candidate + "'";
      break;
    case OptionError::kBadArgument:
      line += "invalid argument " + shown(options.argument) + " for '" + options.misused + "'";
      break;
  }
  return line + "; see " + std::string(HelpCommand(command_line.Conventions()));
}

std::string UsageErrorLine(const Options& options, CommandLine& command_line) {
  const std::string words = UsageErrorWords(options, command_line);
  return words.empty() ? std::string() : ErrorLine(words);
}

}  // namespace tidewell
