#include "driver/options.h"

namespace tidewell {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Sets the option a word names; false when it names none.
bool TakeOption(const std::string& word, Options& options) {
  if (word == "--help") {
    options.help = true;
  } else if (word == "--version") {
    options.version = true;
  } else if (word == "--dry-run") {
    options.dry_run = true;
  } else if (word.rfind("--", 0) == 0) {
    return false;
  } else {
    // Short options, one letter each, as many as the word holds.
    Options taken = options;
    for (size_t i = 1; i < word.size(); ++i) {
      switch (word[i]) {
        case 'h':
          taken.help = true;
          break;
        case 'V':
          taken.version = true;
          break;
        case 'n':
          taken.dry_run = true;
          break;
        default:
          return false;
      }
    }
    options = taken;
  }
  return true;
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
    "number is ignored. A file dated today is 0 days old; one dated after today\n"
    "is never deleted.\n"
    "\n"
    "Options, anywhere on the line:\n"
    "  -n, --dry-run  show what a run would delete and log, changing nothing\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end the options; the words after it are DAYS\n"
    "\n"
    "Exit status: 0 when the run completed, 1 when it stopped on a failure\n"
    "(the report line says which; standard error names the file and the cause\n"
    "when standard output is not a terminal), 2 for an unknown option.\n";

Options ParseOptions(const std::vector<std::string>& words) {
  Options options;
  bool options_ended = false;
  bool first_tail_word = true;
  for (const std::string& word : words) {
    if (!options_ended) {
      if (word == "--") {
        options_ended = true;
        continue;
      }
      const bool looks_like_option =
          word.rfind("--", 0) == 0 || (word.size() > 1 && word[0] == '-' && IsLetter(word[1]));
      if (looks_like_option) {
        if (!TakeOption(word, options) && options.unknown.empty()) options.unknown = word;
        continue;
      }
    }
    if (!first_tail_word) options.tail += ' ';
    options.tail += word;
    first_tail_word = false;
  }
  return options;
}

}  // namespace tidewell
