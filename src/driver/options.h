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
/// days; every other word is command tail, so "45 days" reads as before.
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
