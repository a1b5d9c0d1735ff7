// The command line: the options, wherever they stand among the words
// ("--dry-run"/"-n", "--help"/"-h", "--version"/"-V"), and the command tail,
// which is every other word and holds the retention.
#ifndef TIDEWELL_DRIVER_OPTIONS_H_
#define TIDEWELL_DRIVER_OPTIONS_H_

#include <string>
#include <vector>

namespace tidewell {

struct Options {
  bool help = false;
  bool version = false;
  bool dry_run = false;
  std::string unknown;    // the first word that looks like an option and is none
  std::string tail;       // the other words joined with single blanks
};

/// Picks the options out of the words, as GNU tools do: a word is an option
/// when it begins with "--", or with "-" and a letter ("-nV" holds two).
/// A lone "--" ends the options. Every other word, "-7" and "-.5" among
/// them, is command tail, so "45 days" reads as before.
Options ParseOptions(const std::vector<std::string>& words);

/// What --help prints.
extern const char kUsageText[];

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_OPTIONS_H_
