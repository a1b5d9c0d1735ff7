#include "driver/options.h"

namespace tidewell {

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
    "Options:\n"
    "  --dry-run   show what a run would delete and log, changing nothing\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 when the run completed, 1 when it stopped on a failure\n"
    "(the report line says which), 2 for an unknown option.\n";

Options ParseOptions(const std::vector<std::string>& words) {
  Options options;
  size_t i = 0;
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "--dry-run") {
      options.dry_run = true;
    } else if (word.rfind("--", 0) == 0) {
      if (options.unknown.empty()) options.unknown = word;
    } else {
      break;
    }
  }
  for (size_t first = i; i < words.size(); ++i) {
    if (i > first) options.tail += ' ';
    options.tail += words[i];
  }
  return options;
}

}  // namespace tidewell
