#include "driver/run_driver.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "driver/fatal_report.h"
#include "driver/held_files.h"
#include "driver/options.h"
#include "driver/pruning_pass.h"
#include "driver/retention.h"
#include "driver/run_history.h"
#include "driver/run_log.h"
#include "driver/run_place.h"
#include "driver/run_state.h"
#include "driver/service_failure.h"
#include "driver/setup_check.h"
#include "listing/mail_listing.h"
#include "text/console.h"
#include "text/quoting.h"
#include "version.h"

namespace tidewell {
namespace {

constexpr std::string_view kProgramName = "Tidewell";
constexpr std::string_view kVersion = ".099-(\xE0)";  // E0h: alpha in CP437
constexpr std::string_view kTitle = "Brix Character Mail Packing Facilities";
constexpr std::string_view kAuthor = "K.Mirt";
constexpr std::string_view kReleaseDate = " 09 Sep 1995 ";
constexpr std::string_view kProgressLabel = "Analyzing Mail Files :";
constexpr int kFoundCountColumn = 23;
// The package's version, as --version shows it before the banner's, and
// the copyright and licence lines after it.
constexpr std::string_view kPackageVersion = TIDEWELL_VERSION;
constexpr std::string_view kCopyright =
    "Copyright (C) 2026 The tidewell developers\n"
    "License: MIT <https://opensource.org/license/mit>\n";

void PrintBanner(Console& console) {
  console.Say({});
  console.Say({kProgramName, " ", kVersion, " ", kTitle});
  console.Say({kAuthor, kReleaseDate});
  console.Say({});
}

// A dry run says so first and last, and shows the block that a real run
// would append, set off from the screen's own lines.
constexpr std::string_view kDryRunFirstLine =
    "Dry run: no mail file is deleted and TideWell.Log is not written.";
constexpr std::string_view kDryRunLastLine = "Dry run: nothing was deleted and nothing was logged.";

void ShowDryRunEnd(Console& console, RunState& state) {
  console.Say({"The log would get:"});
  std::string_view block = state.Log.collected();
  for (size_t end; (end = block.find(kLineEnd)) != std::string_view::npos;
       block.remove_prefix(end + kLineEnd.size())) {
    // One item: a line wider than the screen runs on to the next row
    // rather than leave its mark alone on this one.
    console.Say({"  | " + console.Shown(block.substr(0, end))});
  }
  console.Say({kDryRunLastLine});
}

// The progress line around the listing, and the count at its column.
Stop ListMailFilesShown(Platform& platform, Console& console, RunState& state,
                        NameReading& directory) {
  console.Say({kProgressLabel}, LineEnd::kOpen);
  int32_t found_count = 0;
  const ListingOutcome listed =
      ListMailFiles(platform, state.MailListing, found_count, kMailMask, &directory);
  // DOS would report no files here, and a nightly run would say nothing
  // for ever: a directory that cannot be read is a failure.
  if (!listed.failure.ok()) return ListingStop(listed.failure, listed.failed_entry);
  if (Stop stop = console.PlaceColumn(kFoundCountColumn)) return stop;
  console.Say({state.FoundCount()});
  return std::nullopt;
}

// From the banner to the listing: the retention, the log's first lines
// and what the last run moved aside.
Stop StartRun(Platform& platform, Console& console, const Options& options, RunState& state,
              NameReading& directory) {
  if (options.dry_run) console.Say({kDryRunFirstLine});
  PrintBanner(console);
  if (Stop stop = DecideRetention(platform, options.tail, state)) return stop;

  // A dry run never opens the log, and so takes no lock on it.
  if (!options.dry_run) {
    if (Stop stop = state.Log.Open(platform, directory)) return stop;
  }
  // One reading of the clock for each line, so date and time are of the
  // same instant.
  if (Stop stop = state.Log.WriteHeader(platform.Now())) return stop;
  if (Stop stop = state.Log.WriteRetention(state.RetentionDays, state.RetentionFromCommandTail)) {
    return stop;
  }
  // What the last run moved aside goes, or comes back, before the listing:
  // a file put back is listed as it is now.
  if (!options.dry_run) return FinishHeldFiles(platform, console, state);
  return std::nullopt;
}

Stop Run(Platform& platform, Console& console, const Options& options, RunState& state) {
  // The run reads its directory once, for the listing: the log's open reads
  // it when it has to look for the log's name there, and the listing then
  // takes its names from the same reading.
  NameReading directory;
  if (Stop stop = StartRun(platform, console, options, state, directory)) return stop;
  if (Stop stop = ListMailFilesShown(platform, console, state, directory)) return stop;

  // A preview deletes nothing, and -v's lines copy what the log already
  // holds before the next removal, so a stop loses none of what the run did
  // with lines that wait: they go out a screenful at a time, and once more
  // at any stop the run makes or a signal makes.
  if (options.dry_run || options.verbose) platform.BatchScreen(true);
  if (Stop stop = PruneMailFiles(platform, console, state, options)) return stop;

  console.Say({"Finis"});
  if (Stop stop = state.Log.WriteSummary(state.DeletedCount, state.FoundCount())) return stop;
  if (Stop stop = state.Log.WriteEnd(platform.Now())) return stop;
  if (Stop stop = state.Log.WriteSeparator()) return stop;
  if (Stop stop = state.Log.CloseAtRunEnd()) return stop;
  if (options.dry_run) ShowDryRunEnd(console, state);
  return std::nullopt;
}

// The first word of the tail that names a directory of the run's: "mail"
// where mail is one was meant for -C, and would read as no number and prune
// the directory of the run with the default retention. A word that names
// nothing, or a file, is read as a number, as DOS reads its command tail.
std::string DirectoryWord(Platform& platform, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "." || word == "..") return word;
    DirectoryEntry entry;
    if (!word.empty() && platform.LookUp(word, entry).ok() && entry.kind == EntryKind::kDirectory) {
      return word;
    }
  }
  return {};
}

// What the command line alone answers, with its exit status: a usage
// error, the help or the version. The version is the program's alone, the
// same screen from any directory: -C is not entered for it, and what a
// run would meet there is --check's to say.
std::optional<int> AnswerCommandLine(Platform& platform, Console& console, const Options& options) {
  if (options.error != OptionError::kNone) {
    console.Tell(UsageErrorWords(options, platform));
    return kExitUsage;
  }
  if (options.help) {
    platform.ConsoleWrite(UsageText(platform.Conventions()));
    return kExitNormal;
  }
  if (options.version) {
    platform.ConsoleWrite("tidewell " + std::string(kPackageVersion) + "\n" +
                          std::string(kProgramName) + " " + std::string(kVersion) + " " +
                          std::string(kTitle) + "\n" + std::string(kCopyright));
    return kExitNormal;
  }
  if (!options.path_word.empty()) {
    console.Tell(UsageErrorWords(options, platform));
    return kExitUsage;
  }
  return std::nullopt;
}

// Enters the run's directory and checks what the run needs before it shows
// or touches anything; the exit status when the run cannot go on. --check
// tells the time zone among its lines.
std::optional<int> PrepareRun(Platform& platform, Console& console, const Options& options) {
  // Before anything is shown or touched: a directory that cannot be
  // entered leaves nothing done anywhere, and nothing on the screen but
  // its line on standard error.
  if (const Stop stop = EnterRunDirectories(platform, platform, options.directories)) {
    console.TellStop(*stop);
    return kExitFatalStop;
  }

  // Looked for in the directory of the run, where the word would be read.
  Options named = options;
  named.path_word = DirectoryWord(platform, options.tail_words);
  if (!named.path_word.empty()) {
    console.Tell(UsageErrorWords(named, platform));
    return kExitUsage;
  }

  if (options.check) return std::nullopt;
  // A zone the system cannot read would age every file in UTC: hours off,
  // and a file a day short of its retention may go.
  if (const std::optional<TimeZoneFault> zone = platform.TimeZoneProblem()) {
    console.Tell("time zone " + QuotedWord(platform.ShownWord(zone->zone)) +
                 ": cannot be read, nothing done (" + zone->reason + ")");
    return kExitFatalStop;
  }
  return std::nullopt;
}

// The exit status of a run that came to its end.
int RunEndStatus(const RunState& state) {
  int status = kExitNormal;
  if (state.LeftCount > 0) status = kExitFilesLeft;
  if (state.OverDeleteCap) status = kExitOverDeleteCap;
  // Done, but not as soundly as a run should: told on standard error.
  if (state.UncheckedCount > 0 || state.OpenedWhileRemovedCount > 0) status = kExitFatalStop;
  return status;
}

}  // namespace

int RunDriver(Platform& platform) {
  const Options options = ParseOptions(platform.Arguments(), platform.Conventions());
  Console console(platform, platform.Conventions());
  if (const std::optional<int> status = AnswerCommandLine(platform, console, options)) {
    return *status;
  }
  if (options.history && !options.check) return ShowRunHistory(platform, console, options);
  if (const std::optional<int> status = PrepareRun(platform, console, options)) return *status;
  // Asked in the run's directory, changing nothing and confined to nothing.
  if (options.check) return CheckSetup(platform, options);

  // A preview as an account that the real run would fail for says so after
  // its lines: asked now, before the preview is confined to reading.
  const std::string real_run_refusal = options.dry_run ? RealRunRefusal(platform) : std::string();

  // From here the run needs nothing outside its directory; the kernel,
  // where it can, sees to it that nothing outside is touched. A preview
  // only reads.
  platform.ConfineToRunDirectory(!options.dry_run);

  RunState state;
  if (options.dry_run) state.Log.CollectLines();
  console.set_width(platform.ConsoleWidth());
  int status = kExitNormal;
  if (const Stop stop = Run(platform, console, options, state)) {
    std::function<void()> dry_run_end;
    if (options.dry_run) dry_run_end = [&] { ShowDryRunEnd(console, state); };
    status = ReportFatalStop(console, state.Log, *stop, dry_run_end);
  } else {
    status = RunEndStatus(state);
  }
  platform.BatchScreen(false);
  // A real run did its work whatever became of the screen; a dry run's
  // screen is its work.
  if (const std::string failure = platform.ScreenFailure(); options.dry_run && !failure.empty()) {
    console.Tell("standard output: the dry run's preview could not be written (" + failure + ")");
    status = kExitFatalStop;
  }
  if (!real_run_refusal.empty()) {
    console.TellInSystemWords(real_run_refusal);
    status = kExitFatalStop;
  }
  return status;
}

}  // namespace tidewell
