/*
 * Answers one question after another about the run that the command line describes, without making
 * that run, and ends with a verdict and an exit status. CheckSetup is the path through it: the
 * retention and the listed mail files gather in one RunState, a single reading of the directory
 * serves both the search for logs and the mail listing, and the answers become lines of one
 * Checklist, written to the console at the end. Later questions lean on earlier answers, so the
 * order of the calls matters. RealRunRefusal stands apart from that state and boils the write
 * rights down to one sentence, or to nothing.
 */
#include "driver/setup_check.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/fatal_report.h"
#include "driver/log_format.h"
#include "driver/log_opening.h"
#include "driver/retention.h"
#include "driver/rotated_logs.h"
#include "driver/run_state.h"
#include "driver/setup_check_access.h"
#include "driver/setup_check_clock.h"
#include "driver/setup_checklist.h"
#include "listing/mail_listing.h"
#include "search/dos_search.h"
#include "text/fatal_stop.h"
#include "text/quoting.h"

namespace tidewell {
namespace {

// The command line checked: the words as given, but --check's.
std::string CheckedCommand(CommandLine& command_line, Checklist& list) {
  std::string command = "tidewell";
  for (const std::string& word : command_line.Arguments()) {
    // Each word is parsed by itself, so the word that asks for the check is known by its effect on
    // the options and not by its spelling, which differs between the conventions.
    if (ParseOptions({word}, command_line.Conventions()).check) continue;
    command += " " + list.CommandWord(word);
  }
  return command;
}

// The days the tail gives, as the run reads them into `state`; false when
// the tail stops every run.
bool CheckDays(CommandLine& command_line, Checklist& list, const Options& options,
               RunState& state) {
  // Besides deciding, this call leaves RetentionDays in `state`, which the ages, the clock and the
  // next run are later measured by.
  const Stop stop = DecideRetention(command_line, options.tail, state);
  if (stop) {
    list.Add(CheckMark::kFail, "days",
             QuotedWord(command_line.ShownWord(options.tail)) + " stops every run (" +
                 std::string(FailureMessage(stop->failure)) + ")",
             "give a number of days the run can read");
    // The checklist goes on after this; the caller uses the false to leave out the next run's
    // line, which would rest on days that no run accepts.
    return false;
  }
  list.Add(CheckMark::kOk, "days",
           std::to_string(state.RetentionDays) +
               (state.RetentionFromCommandTail ? " (from the command line)" : " (the default)"));
  return true;
}

// What one reading of the directory finds of the logs: the log's name, in
// any case, and the rotated logs beside it, as a run and --history find
// them.
struct FoundLogs {
  // The one reading of the directory: the mail files' names for the
  // listing, and every name for the log's and the rotated logs'.
  NameReading names;
  // The name as it stands in the directory, to be used for opening and looking up, since its case
  // may differ from kRunLogName.
  std::string log_name;
  std::vector<RotatedLog> rotated;
};

// Reads the directory once and feeds each name to two collectors, while the reading itself is kept
// in `names` for CheckListing. One reading means that the log's line and the mail files' line
// speak of the same moment, even beside a run that is changing the directory.
FoundLogs FindLogs(DirectoryReader& directory) {
  LogNameSearch log_search;
  RotatedLogs rotated_logs;
  FoundLogs found;
  ReadMatchingNames(directory, kMailMask, found.names, [&](std::string_view name) {
    log_search.Take(name);
    rotated_logs.Take(name);
  });
  // The collectors are asked after the reading is over, when they have been given the last name.
  found.log_name = log_search.LogName();
  found.rotated = rotated_logs.NewestFirst();
  return found;
}

// Turns the platform's answer into a mark. The failure needs both `asked` and kNotPermitted: a
// check that is not permitted but was not asked for stays a note, and so does a platform without
// leases.
void CheckInUse(Removals& removals, Checklist& list) {
  const InUseSupport support = removals.InUseCheckHere();
  CheckMark mark = CheckMark::kOk;
  if (!support.asked || support.check == InUseCheck::kNoLeases) mark = CheckMark::kNote;
  if (support.asked && support.check == InUseCheck::kNotPermitted) mark = CheckMark::kFail;
  list.Add(mark, "in-use check", support.how);
}

// A missing confinement is a note and not a failure, so it leaves the verdict and the exit status
// as they are.
void CheckConfinement(RunPlace& place, Checklist& list) {
  const ConfinementSupport support = place.ConfinementHere();
  if (support.confines) {
    list.Add(CheckMark::kOk, "confinement",
             support.how + ", each run held to its directory by the kernel");
  } else {
    list.Add(CheckMark::kNote, "confinement", "none, " + support.how);
  }
}

// The mail files listed into `state` as the run lists them, with their
// ages, from the directory's one reading; nullopt, and the failure's
// line, when the directory cannot be listed.
std::optional<MailAges> CheckListing(DirectoryReader& directory, Clock& clock, Checklist& list,
                                     RunState& state, NameReading& reading) {
  // Copied before the listing gets a pointer to `reading`, which it may change, so that the test
  // below sees the status of the reading itself.
  const Status read = reading.status;
  int32_t found_count = 0;
  const ListingOutcome listed =
      ListMailFiles(directory, state.MailListing, found_count, kMailMask, &reading);
  if (!read.ok() || !listed.failure.ok()) {
    // The reading's failure comes first, as the earlier of the two; the listing's own is told when
    // the names were read well.
    const Status& failure = read.ok() ? listed.failure : read;
    list.Add(CheckMark::kFail, "mail files",
             "the directory cannot be listed (" + failure.words() + "): every run stops");
    // Without ages the caller can judge neither the clock nor the next run, and both lines are
    // left out.
    return std::nullopt;
  }
  return AgesOfListed(clock, list, state);
}

// Each state but kNotKept gives one line. kNotKept gives none, so it does not count among the
// questions asked.
void CheckHoldingPlace(Removals& removals, Checklist& list, const std::string& account) {
  const HoldingPlaceLook look = removals.HoldingPlaceHere();
  const std::string name(kHoldingPlaceName);
  switch (look.state) {
    case HoldingPlaceState::kNotKept:
      return;
    case HoldingPlaceState::kMissing:
      list.Add(CheckMark::kOk, "holding place",
               "none yet; the first run that removes a mail file makes " + name);
      return;
    case HoldingPlaceState::kOwn:
      list.Add(CheckMark::kOk, "holding place", name + ", " + account + "'s own");
      return;
    case HoldingPlaceState::kRefused:
      // Leaves the switch for the failure below; the other states have returned by then.
      break;
  }
  // The fix offers two ways. Taking the directory over keeps what is in it; rmdir is named for the
  // empty case because it refuses a directory that still holds files, so mail moved aside there is
  // not lost by following the advice.
  list.Add(CheckMark::kFail, "holding place",
           name + " is not the run's own" + (look.words.empty() ? "" : " (" + look.words + ")") +
               ": a run that removes stops at it",
           "make it " + account + "'s alone, mode 0700 (chown " + account + " " + name +
               "; chmod 700 " + name + "), or, empty, remove it (rmdir " + name + ")");
}

// Counts files and not logs: a rotated log that has both a plain and a compressed file counts
// twice.
void CheckRotatedLogs(Checklist& list, const std::vector<RotatedLog>& rotated) {
  if (rotated.empty()) {
    list.Add(CheckMark::kOk, "rotated logs", "none");
    return;
  }
  std::string names;
  size_t files = 0;
  for (const RotatedLog& log : rotated) {
    for (const std::string* name : {&log.plain, &log.compressed}) {
      if (name->empty()) continue;
      // The first three names are spelled out and the rest are counted, which keeps the line
      // short. With five files the line reads "5 (a, b, c, and 2 more)".
      if (files < 3) names += (files == 0 ? "" : ", ") + list.Shown(*name);
      ++files;
    }
  }
  if (files > 3) names += ", and " + std::to_string(files - 3) + " more";
  list.Add(CheckMark::kOk, "rotated logs",
           std::to_string(files) + " (" + names + "), which --history reads");
}

// The checklist's last line: whether the run would do its work.
void SayVerdict(Checklist& list) {
  // Notes do not count as failures here, so a checklist with notes alone still says ready. With
  // two failures among nine questions the line ends "2 of 9 failed".
  if (list.failed() == 0) {
    list.Say("ready: the run would do its work here");
  } else {
    list.Say("not ready: " + std::to_string(list.failed()) + " of " + std::to_string(list.asked()) +
             " failed");
  }
}

// RealRunRefusal, of the rights `files` tells.
std::string RealRunRefusalOf(Files& files, CommandLine& command_line) {
  const std::string account = files.AccountName();
  const bool windows = command_line.Conventions().slash_switches;
  // The empty name asks about the run's directory itself.
  const WriteAccess directory = files.WriteAccessOf("");
  const WriteAccess log = files.WriteAccessOf(kRunLogName);
  std::string where;
  std::string fix;
  // The log is looked at first because its refusal is the more exact one: a log that is there and
  // cannot be written stops the run even in a writable directory. A missing log is no refusal by
  // itself, as making it needs the directory's right, which the next branch asks about.
  if (log.there && !log.may_write) {
    where = account + " may not write " + std::string(kRunLogName) + OwnedWords(log.owner);
    // A change of owner is advised when the log is known to be another account's. For a log of
    // root's asked about by `mail`, the fix is "as root: chown mail" and the log's name, or to run
    // as root. With the owner unknown, or the account's own log, the advice is to give the right.
    fix = !log.own && !log.owner.empty()
              ? "as root: chown " + account + " " + std::string(kRunLogName) +
                    ", or run tidewell as " + log.owner
              : "give " + account + " the right to write it";
  } else if (directory.there && !directory.may_write) {
    where = account + " may not write this directory" + OwnedWords(directory.owner);
    fix = !directory.own && !directory.owner.empty()
              ? "run tidewell as " + directory.owner + ", the directory's owner"
              : "run tidewell as an account that may write it";
  } else {
    // Reached too when the directory cannot be looked at: this function speaks up when a right is
    // known to be lacking.
    return {};
  }
  return "a real run here would fail: " + where + "; " + fix + "; see '" +
         std::string(windows ? "tidewell /CHECK" : "tidewell --check") + "'";
}

}  // namespace

// The platform is passed once for each interface it serves, so the function above names just the
// parts it uses.
std::string RealRunRefusal(Platform& platform) { return RealRunRefusalOf(platform, platform); }

int CheckSetup(Platform& platform, const Options& options) {
  Checklist list(platform, platform);
  const std::string account = platform.AccountName();
  list.Say("tidewell: the run of \"" + CheckedCommand(platform, list) + "\" here, as " + account);

  RunState state;
  // Comes before the listing, since the files are counted as old against the retention that this
  // sets.
  const bool days_read = CheckDays(platform, list, options, state);
  // Kept for CheckLog: whether a missing log is fine depends on whether the directory lets the
  // account make one.
  const bool directory_writable = CheckDirectory(platform, list, account);
  FoundLogs logs = FindLogs(platform);
  CheckLog(platform, platform, list, account, logs.log_name, directory_writable);
  CheckInUse(platform, list);
  CheckConfinement(platform, list);
  if (const std::optional<MailAges> ages =
          CheckListing(platform, platform, list, state, logs.names)) {
    // Whether the clock is in the way is handed on, so that the next run's line does not advise a
    // deletion by ages that a wrong clock gave.
    const bool clock_wrong = CheckClock(platform, platform, list, *ages, state.RetentionDays,
                                        LastLoggedStart(platform, logs.log_name, logs.rotated));
    if (days_read) CheckNextRun(list, options, *ages, state.RetentionDays, clock_wrong);
  }
  CheckHoldingPlace(platform, list, account);
  CheckRotatedLogs(list, logs.rotated);
  SayVerdict(list);

  // The lines reach the console in one write, after the verdict, so a check that takes time shows
  // nothing until it is done.
  platform.ConsoleWrite(list.text());
  // Taken from the same count as the verdict, so the words on the screen and the exit status
  // agree.
  return list.failed() == 0 ? kExitNormal : kExitFatalStop;
}

}  // namespace tidewell
