#include "driver/options.h"

#include <string_view>
#include <utility>

#include "text/quoting.h"

namespace tidewell {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct LongOption {
  std::string_view name;
  char letter;  // the short option it is another name of
  bool takes_directory;
};

// In the order that an ambiguous start lists them.
constexpr LongOption kLongOptions[] = {
    {"help", 'h', false},        {"version", 'V', false},  {"dry-run", 'n', false},
    {"keep-going", 'k', false},  {"directory", 'C', true},
};

// The option of a short letter; nullptr for a letter that is none.
const LongOption* OptionOfLetter(char letter) {
  for (const LongOption& option : kLongOptions) {
    if (option.letter == letter) return &option;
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

void Take(Options& options, char letter, std::string directory = {}) {
  switch (letter) {
    case 'h':
      options.help = true;
      break;
    case 'V':
      options.version = true;
      break;
    case 'n':
      options.dry_run = true;
      break;
    case 'k':
      options.keep_going = true;
      break;
    default:
      options.directories.push_back(std::move(directory));
  }
}

// "--name", "--name=value" or a start of a name, as getopt_long takes them:
// an exact name first, else the one option whose name starts so.
void TakeLong(const std::vector<std::string>& words, size_t& at, Options& options) {
  const std::string& word = words[at];
  const std::string_view body = std::string_view(word).substr(2);
  const size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  const LongOption* chosen = nullptr;
  std::vector<std::string> starting;
  for (const LongOption& option : kLongOptions) {
    if (option.name == name) {
      chosen = &option;
      starting.clear();
      break;
    }
    if (!name.empty() && option.name.substr(0, name.size()) == name) {
      chosen = &option;
      starting.push_back("--" + std::string(option.name));
    }
  }
  if (chosen == nullptr) return Unknown(options, word);
  if (starting.size() > 1) {
    return Misuse(options, OptionError::kAmbiguous, "--" + std::string(name),
                  std::move(starting));
  }
  const std::string full = "--" + std::string(chosen->name);
  if (!chosen->takes_directory) {
    if (equals != std::string_view::npos) {
      return Misuse(options, OptionError::kArgumentNotAllowed, full);
    }
    return Take(options, chosen->letter);
  }
  if (equals != std::string_view::npos) {
    return Take(options, chosen->letter, std::string(body.substr(equals + 1)));
  }
  if (at + 1 >= words.size()) return Misuse(options, OptionError::kArgumentRequired, full);
  Take(options, chosen->letter, words[++at]);
}

// Short options, one letter each, as many as the word holds; "C" takes the
// rest of the word, or else the next word. A word with a letter that is no
// option is unknown as a whole, and none of its letters counts.
void TakeShort(const std::vector<std::string>& words, size_t& at, Options& options) {
  const std::string& word = words[at];
  std::vector<std::pair<char, std::string>> taken;
  for (size_t i = 1; i < word.size(); ++i) {
    const char letter = word[i];
    const LongOption* option = OptionOfLetter(letter);
    if (option == nullptr) return Unknown(options, word);
    if (!option->takes_directory) {
      taken.emplace_back(letter, std::string());
      continue;
    }
    if (i + 1 < word.size()) {
      taken.emplace_back(letter, word.substr(i + 1));
    } else if (at + 1 < words.size()) {
      taken.emplace_back(letter, words[++at]);
    } else {
      return Misuse(options, OptionError::kArgumentRequired, "-C");
    }
    break;
  }
  for (auto& [letter, directory] : taken) Take(options, letter, std::move(directory));
}

// The switches of Windows' own form, as its own commands take them (forfiles,
// robocopy): "/N", "/K" and "/C DIR", in any case, beside the dash forms.
// "/?" has become "--help" already; any other word of this form is an
// unknown option, rather than read as a number of days.
bool IsSlashSwitch(const std::string& word, const CommandLineConventions& conventions) {
  return conventions.slash_switches && word.size() > 1 && word[0] == '/' && IsLetter(word[1]);
}

void TakeSlashSwitch(const std::vector<std::string>& words, size_t& at, Options& options) {
  const std::string& word = words[at];
  const char letter = word.size() == 2 ? static_cast<char>(word[1] & ~0x20) : '\0';
  switch (letter) {
    case 'N':
      return Take(options, 'n');
    case 'K':
      return Take(options, 'k');
    case 'C':
      if (at + 1 >= words.size()) {
        return Misuse(options, OptionError::kArgumentRequired, std::string(word));
      }
      return Take(options, 'C', words[++at]);
    default:
      return Unknown(options, word);
  }
}

bool NamesPath(std::string_view word, const CommandLineConventions& conventions) {
  if (word.find('/') != std::string_view::npos) return true;
  if (!conventions.dos_paths) return false;
  return word.find('\\') != std::string_view::npos ||
         (word.size() >= 2 && IsLetter(word[0]) && word[1] == ':');
}

}  // namespace

const char kUsageText[] =
    "Usage: tidewell [OPTION]... [DAYS]\n"
    "Delete the Brix mail files (MAIL*.DAT) of the current directory that are\n"
    "at least DAYS days old, and append a report of the run to TideWell.Log.\n"
    "\n"
    "DAYS is the retention, 30 when it is missing, 0 or negative. It is read as\n"
    "a number (45, 1.5, 1E2, &H1E for hexadecimal, &O36 for octal) and rounded\n"
    "to a whole number of days, a tie going to the even one; text after the\n"
    "number is ignored, and units are not read (2w is 2 days). A word with a\n"
    "\"/\" in it is a path, not a number: the directory goes after -C. A file\n"
    "dated today is 0 days old; one dated after today is never deleted.\n"
    "\n"
    "Options, anywhere on the line; long ones may be cut to a start of their\n"
    "name that only they have (--dry):\n"
    "  -C, --directory=DIR  run in DIR as if started there; the log is DIR's\n"
    "  -k, --keep-going     tell a mail file that cannot be deleted on standard\n"
    "                       error and go on with the others\n"
    "  -n, --dry-run        show what a run would delete and log, changing nothing\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "  --                   end the options; the words after it are DAYS\n"
    "\n"
    "Exit status: 0 when the run completed; 1 when it stopped on a failure (the\n"
    "report line says which, and standard error names the file and the cause),\n"
    "when DIR cannot be entered, or when -k left a mail file that was old\n"
    "enough; 2 for a misused option or a path in place of DAYS, when nothing is\n"
    "done.\n"
    "\n"
    "Examples:\n"
    "  tidewell -C /srv/brix/mail 14     delete mail 14 or more days old there\n"
    "  tidewell -n -C /srv/brix/mail 14  show what that would do\n"
    "  tidewell -k -C /srv/brix/mail 14  go on past a file that cannot go\n";

const char kWindowsUsageText[] =
    "Usage: tidewell [OPTION]... [DAYS]\n"
    "Delete the Brix mail files (MAIL*.DAT) of the current folder that are at\n"
    "least DAYS days old, and append a report of the run to TideWell.Log.\n"
    "\n"
    "DAYS is the retention, 30 when it is missing, 0 or negative. It is read as\n"
    "a number (45, 1.5, 1E2, &H1E for hexadecimal, &O36 for octal) and rounded\n"
    "to a whole number of days, a tie going to the even one; text after the\n"
    "number is ignored, and units are not read (2w is 2 days). In cmd.exe a\n"
    "number with & needs a caret: ^&H1E. A word with a \"\\\" or \"/\" in it,\n"
    "or a drive (D:), is a path, not a number: the folder goes after /C. A\n"
    "file dated today is 0 days old; one dated after today is never deleted.\n"
    "\n"
    "Options, anywhere on the line, the /X forms in either case; long ones may\n"
    "be cut to a start of their name that only they have (--dry):\n"
    "  /C DIR, -C DIR, --directory=DIR\n"
    "                   run in folder DIR as if started there; the log is DIR's\n"
    "  /K, -k, --keep-going\n"
    "                   tell a mail file that cannot be deleted on standard\n"
    "                   error and go on with the others\n"
    "  /N, -n, --dry-run\n"
    "                   show what a run would delete and log, changing nothing\n"
    "  /?, -h, --help   show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "  --               end the options; the words after it are DAYS\n"
    "\n"
    "Exit status (ERRORLEVEL in cmd.exe): 0 when the run completed; 1 when it\n"
    "stopped on a failure (the report line says which, and standard error\n"
    "names the file and the cause), when DIR cannot be entered, or when /K\n"
    "left a mail file that was old enough; 2 for a misused or unknown option\n"
    "or a path in place of DAYS, when nothing is done.\n"
    "\n"
    "Examples, at a cmd.exe prompt:\n"
    "  tidewell /C D:\\BRIX\\MAIL 14     delete mail 14 or more days old there\n"
    "  tidewell /N /C D:\\BRIX\\MAIL 14  show what that would do\n"
    "  tidewell /K /C D:\\BRIX\\MAIL 14  go on past a file that cannot go\n"
    "Every night: the Task Scheduler (schtasks); see tidewell.txt.\n";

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
      if (word.size() > 1 && word[0] == '-' && IsLetter(word[1])) {
        TakeShort(words, at, options);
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

std::string UsageErrorLine(const Options& options, Platform& platform) {
  const auto shown = [&platform](const std::string& word) {
    return QuotedWord(platform.ShownWord(word));
  };
  std::string line = "tidewell: ";
  switch (options.error) {
    case OptionError::kNone:
      if (options.path_word.empty()) return {};
      return line + shown(options.path_word) +
             " is not a number of days; to prune another directory use -C DIR\n";
    case OptionError::kUnknown:
      line += "unknown option " + shown(options.unknown);
      break;
    case OptionError::kArgumentNotAllowed:
      line += "option '" + options.misused + "' doesn't allow an argument";
      break;
    case OptionError::kArgumentRequired:
      line += options.misused == "-C" ? std::string("option requires an argument -- 'C'")
                                      : "option '" + options.misused + "' requires an argument";
      break;
    case OptionError::kAmbiguous:
      line += "option " + shown(options.misused) + " is ambiguous; possibilities:";
      for (const std::string& candidate : options.candidates) line += " '" + candidate + "'";
      break;
  }
  return line + "; see 'tidewell --help'\n";
}

}  // namespace tidewell
