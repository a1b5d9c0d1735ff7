// The command line: the options, wherever they stand among the words, read
// as getopt_long reads them ("--dry-run"/"-n", "--keep-going"/"-k",
// "--directory=DIR"/"-C DIR", "--verbose"/"-v", "--max-delete=N",
// "--history[=N]", "--check", "--help"/"-h"/"-?", "--version"/"-V", long ones also by
// a start of their name), where the system's switches are written so the
// "/x" switches too, and the command tail, which is every other word and
// holds the retention.
#ifndef TIDEWELL_DRIVER_OPTIONS_H_
#define TIDEWELL_DRIVER_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tidewell {

/// What is wrong with the options, in getopt_long's terms.
enum class OptionError {
  kNone,
  kUnknown,             // "unknown option '--bogus'"
  kArgumentNotAllowed,  // "option '--dry-run' doesn't allow an argument"
  kArgumentRequired,    // "option '--directory' requires an argument"
  kAmbiguous,           // "option '--d' is ambiguous; possibilities: ..."
  kBadArgument,         // "invalid argument 'abc' for '--max-delete'"
  kJoinedSwitches,      // "/NK": switches run together without their slashes
};

/// --max-delete's value: at most `value` mail files, or `value` percent of
/// those found.
struct DeleteCap {
  int64_t value = 0;
  bool percent = false;
};

struct Options {
  bool help = false;
  bool version = false;
  // Check the directory's setup for the run the other options make.
  bool check = false;
  bool dry_run = false;
  bool keep_going = false;
  bool verbose = false;
  // The most files one run may delete; none when not given.
  std::optional<DeleteCap> max_delete;
  // Show the runs that the log records, instead of a run; history_runs is
  // how many of the last ones, 0 for every run.
  bool history = false;
  int64_t history_runs = 0;
  std::vector<std::string> directories;  // of -C, in the order given
  std::string tail;                      // the other words joined with single blanks
  std::vector<std::string> tail_words;   // those words, one by one

  // The first misuse of an option; the others are not looked for.
  OptionError error = OptionError::kNone;
  std::string unknown;                  // kUnknown: the word that looks like an option and is none
  std::string misused;                  // the other errors: the option as getopt_long names it
  std::string argument;                 // kBadArgument: the value that is none of the option's
  std::vector<std::string> candidates;  // kAmbiguous: the options it could be
                                        // kJoinedSwitches: each switch as typed

  // How the cap and the history were given, for the lines that name them
  // afterwards as the user wrote them: "--max-delete=" (whatever start of
  // the name was typed, as getopt_long names an option), or the switch as
  // typed with what joined its value ("/M ", "/m:"); "--history" or "/H".
  std::string max_delete_as = "--max-delete=";
  std::string history_as = "--history";

  // The first word of the tail that names a path. No number form holds one,
  // so it is most likely a directory that was meant for -C. RunDriver sets
  // it too for a word that names a directory of the run's (".", "..",
  // "mail"), which reads as no number and would prune the wrong one.
  std::string path_word;
};

/// What an option takes after it.
enum class ArgumentKind {
  kNone,
  kDirectory,       // a word, whatever it looks like: "-C -n" enters "-n"
  kNumber,          // required: "--max-delete=5", "--max-delete 5"
  kOptionalNumber,  // joined to the option, "--history=5"; the next word only after
                    // "/H", and only when it is digits alone
};

/// One option in all its forms: its long name, its short letter and its
/// Windows switch ('\0' for none), what it takes, and what it sets. `take`
/// is handed the argument, none for an option that takes none or was given
/// none, and says whether the argument is one the option can take. `value`
/// names the argument in the help, whose lines say what the option does
/// (`windows_help` where a Windows admin reads other words).
struct OptionRow {
  std::string_view name;
  char letter;
  char slash;
  ArgumentKind argument;
  bool (*take)(Options& options, std::optional<std::string_view> argument);
  std::string_view value;
  std::string_view help;
  std::string_view windows_help = {};
  // A Windows switch of a whole word ("/CHECK"), in capitals.
  std::string_view slash_word = {};
};

template <bool Options::*kFlag>
bool Set(Options& options, std::optional<std::string_view> /*argument*/) {
  options.*kFlag = true;
  return true;
}

// What the options that take an argument do with it (options.cpp).
bool TakeDirectory(Options& options, std::optional<std::string_view> directory);
bool TakeMaxDelete(Options& options, std::optional<std::string_view> cap);
bool TakeHistory(Options& options, std::optional<std::string_view> runs);

// Every option is its field of Options and its row here: the reading of the
// words, the help and the usage errors are made from the rows. In the order
// that an ambiguous start lists them. "/?" is the help's
// Windows switch, and "-?" its short form too, as DOS and Windows hands
// type it first.
inline constexpr OptionRow kOptionRows[] = {
    {"help", 'h', '?', ArgumentKind::kNone, Set<&Options::help>, "", "show this help and exit"},
    {"version", 'V', '\0', ArgumentKind::kNone, Set<&Options::version>, "",
     "show the version and exit"},
    {"dry-run", 'n', 'N', ArgumentKind::kNone, Set<&Options::dry_run>, "",
     "show what a run would delete and log, changing nothing"},
    {"keep-going", 'k', 'K', ArgumentKind::kNone, Set<&Options::keep_going>, "",
     "tell a mail file that cannot be deleted on standard\nerror and go on with the others"},
    {"directory", 'C', 'C', ArgumentKind::kDirectory, TakeDirectory, "DIR",
     "run in DIR as if started there; the log is DIR's",
     "run in folder DIR as if started there; the log is DIR's"},
    {"verbose", 'v', 'V', ArgumentKind::kNone, Set<&Options::verbose>, "",
     "show each mail file deleted, as its log line reads"},
    {"max-delete", '\0', 'M', ArgumentKind::kNumber, TakeMaxDelete, "N",
     "delete nothing, and exit 25, when more than N mail files\n"
     "would go; N% is that share of the mail files found"},
    {"history", '\0', 'H', ArgumentKind::kOptionalNumber, TakeHistory, "N",
     "show the runs that TideWell.Log records (the last N)\nand exit"},
    {"check",
     '\0',
     '\0',
     ArgumentKind::kNone,
     Set<&Options::check>,
     "",
     "check whether the run that this line makes would do its\n"
     "work here, as this account, changing nothing, and exit",
     {},
     "CHECK"},
};

// The options in the order the help lists them.
inline constexpr std::string_view kHelpOrder[] = {"directory", "keep-going", "dry-run",
                                                  "verbose",   "max-delete", "check",
                                                  "history",   "help",       "version"};

/// Picks the options out of the words, as GNU tools do: a word is an option
/// when it begins with "--", or with "-" and a letter or "?" ("-nk" holds
/// two; in "-CDIR" and "-nC DIR" the rest of the word, or else the next
/// word, is the directory), or, where the system's switches are written
/// so, with "/" ("/N", "/K", "/V", "/H", "/C DIR", "/M N", "/CHECK", "/?" and "/HELP"
/// in either case, a value also as "/M:N", several joined each with its
/// slash, "/N/K"; "/H N" takes N when it is digits alone; any other such
/// word is unknown). A lone "--" ends the options. Any other word that
/// begins with "-" is a number ("-7", "-.5", "-&H1E") and command tail, or
/// else unknown, so that no mistyped option becomes a run with the default
/// days; every other word is command tail, so "45 days" reads as 45.
Options ParseOptions(const std::vector<std::string>& words,
                     const CommandLineConventions& conventions = {});

/// What the line for standard error says, after "tidewell: ", of what is
/// wrong with the options, or with the tail's path word; "" when nothing
/// is.
std::string UsageErrorWords(const Options& options, CommandLine& command_line);
/// That line whole, or "" when nothing is wrong.
std::string UsageErrorLine(const Options& options, CommandLine& command_line);

/// What --help prints, an option's lines made from its row: with the
/// paths, switches and words of a Linux shell, or, where the system's
/// switches are written "/x", of cmd.exe.
std::string UsageText(const CommandLineConventions& conventions);

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_OPTIONS_H_
