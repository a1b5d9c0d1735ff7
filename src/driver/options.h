// The command line: options first ("--help", "-h", "--version",
// "--dry-run"), then the command tail, which holds the retention.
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
  std::string tail;       // the remaining words joined with single blanks
};

/// Reads options from the start of the words: every word beginning with
/// "--", and "-h". A lone "--" ends them. Whatever follows is the command
/// tail, so "-7" or "45 days" read as before.
Options ParseOptions(const std::vector<std::string>& words);

/// What --help prints.
extern const char kUsageText[];

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_OPTIONS_H_
