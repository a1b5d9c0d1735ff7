#include "driver/setup_check.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_names.h"
#include "driver/fatal_report.h"
#include "driver/log_opening.h"
#include "driver/pruning_pass.h"
#include "driver/rotated_logs.h"
#include "driver/run_history.h"
#include "driver/run_log.h"
#include "driver/run_state.h"
#include "listing/mail_listing.h"
#include "text/clock_text.h"
#include "text/command_tail.h"
#include "text/fatal_stop.h"
#include "text/number_text.h"
#include "text/quoting.h"

namespace tidewell {
namespace {

// How a line's answer stands: well, worth knowing but no hindrance to the
// run, or in the way of the run's work.
enum class Mark { kOk, kNote, kFail };

class Checklist {
 public:
  explicit Checklist(Platform& platform) : platform_(platform) {}

  // One question's line, "ok    log: ...", and under a note or a failure
  // its fix. The program's own words are told as the system's admin reads
  // them (a folder on Windows); names are escaped before they come here.
  void Add(Mark mark, std::string_view question, std::string_view answer,
           std::string_view fix = {}) {
    static constexpr std::string_view kMarks[] = {"ok    ", "note  ", "FAIL  "};
    text_ += std::string(kMarks[static_cast<int>(mark)]) + std::string(question) + ": " +
             Words(answer) + "\n";
    if (!fix.empty()) text_ += "      fix: " + Words(fix) + "\n";
    if (mark == Mark::kFail) ++failed_;
    ++asked_;
  }
  void Say(std::string_view line) { text_ += std::string(line) + "\n"; }
  int failed() const { return failed_; }
  int asked() const { return asked_; }
  const std::string& text() const { return text_; }

 private:
  std::string Words(std::string_view words) const {
    return SystemWords(words, platform_.Conventions());
  }

  Platform& platform_;
  std::string text_;
  int failed_ = 0;
  int asked_ = 0;
};

bool Windows(Platform& platform) { return platform.Conventions().slash_switches; }

// A name as a line shows it: its control characters escaped.
std::string Shown(Platform& platform, std::string_view name) {
  return EscapeControls(platform.ShownWord(name), platform.EightBitControls());
}

// A word of a command to type: quoted for the shell when it needs it.
std::string CommandWord(Platform& platform, const std::string& word) {
  std::string shown = Shown(platform, word);
  const bool plain = !shown.empty() && std::all_of(shown.begin(), shown.end(), [](char c) {
    return std::string_view("+-./:=%@_,\\").find(c) != std::string_view::npos ||
           (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  if (plain) return shown;
  return Windows(platform) ? "\"" + shown + "\"" : QuotedWord(shown);
}

// The command line checked: the words as given, but --check's.
std::string CheckedCommand(Platform& platform) {
  std::string command = "tidewell";
  for (const std::string& word : platform.Arguments()) {
    if (ParseOptions({word}, platform.Conventions()).check) continue;
    command += " " + CommandWord(platform, word);
  }
  return command;
}

// The run's directory, as a command names it: its -C words as given.
std::string DirectoryWords(Platform& platform, const Options& options) {
  std::string words;
  for (const std::string& directory : options.directories) {
    words += (Windows(platform) ? " /C " : " -C ") + CommandWord(platform, directory);
  }
  return words;
}

std::string Owned(const std::string& owner) { return owner.empty() ? "" : " (" + owner + "'s)"; }

// The directory's rights: every file a run makes or removes is its entry.
bool CheckDirectory(Platform& platform, Checklist& list, const std::string& account) {
  const WriteAccess access = platform.WriteAccessOf("");
  if (!access.there) {
    list.Add(Mark::kFail, "directory", "cannot be looked at (" + access.words + ")");
    return false;
  }
  if (!access.may_write) {
    list.Add(Mark::kFail, "directory",
             account + " may not write it" + Owned(access.owner) +
                 ": a run can neither make its log nor remove a mail file",
             !access.owner.empty() && !access.own
                 ? "run tidewell as " + access.owner + ", the directory's owner"
                 : "run tidewell as an account that may write the directory");
    return false;
  }
  if (!access.own && !access.owner.empty()) {
    list.Add(Mark::kNote, "directory",
             account + " may write it, but it is " + access.owner + "'s: what a run as " + account +
                 " makes here (" + std::string(kRunLogName) + ", " +
                 std::string(kHoldingPlaceName) + ") is " + account + "'s, and a run as " +
                 access.owner + " then fails at it",
             "run tidewell as " + access.owner + ", the directory's owner, every time");
    return true;
  }
  list.Add(Mark::kOk, "directory", account + " may write it" + Owned(access.owner));
  return true;
}

void CheckLog(Platform& platform, Checklist& list, const std::string& account,
              const std::string& log_name, bool directory_writable) {
  const std::string shown = Shown(platform, log_name);
  const WriteAccess access = platform.WriteAccessOf(log_name);
  if (!access.there) {
    if (!access.words.empty()) {
      list.Add(Mark::kFail, "log", shown + " cannot be looked at (" + access.words + ")");
    } else if (directory_writable) {
      list.Add(Mark::kOk, "log", "none yet; the first run makes " + shown + ", " + account + "'s");
    } else {
      list.Add(Mark::kFail, "log", "none yet, and " + account + " may not make " + shown);
    }
    return;
  }
  DirectoryEntry entry;
  const Status looked = platform.LookUp(log_name, entry);
  const std::string refusal = looked.ok() ? LogEntryRefusal(entry) : "cannot be looked at";
  if (!refusal.empty()) {
    const bool read_only =
        !entry.owner_writable && entry.kind == EntryKind::kRegular && entry.links == 1;
    list.Add(Mark::kFail, "log",
             shown +
                 (refusal.rfind("is ", 0) == 0 || refusal.rfind("has ", 0) == 0 ? " " : " is ") +
                 refusal + ": every run stops at it with access denied",
             read_only ? (Windows(platform) ? "attrib -R " + shown : "chmod u+w " + shown)
                       : "remove it (the next run makes the log anew): " +
                             std::string(Windows(platform) ? "del " : "rm ") + shown);
    return;
  }
  if (!access.may_write) {
    const bool other = !access.own && !access.owner.empty();
    list.Add(
        Mark::kFail, "log",
        shown + " is " + (other ? access.owner + "'s" : "there") + ", and " + account +
            " may not write it: every run as " + account + " stops at it with access denied",
        other ? "as root: chown " + account + " " + shown + ", or run tidewell as " + access.owner
              : "give " + account + " the right to write " + shown);
    return;
  }
  if (!access.times_agree) {
    // The run looks at every file through the same call, and so still
    // works; its lines show the times the library made up.
    list.Add(Mark::kNote, "log", shown + "'s " + access.times_words, access.times_fix);
    return;
  }
  if (!access.own && !access.owner.empty()) {
    list.Add(
        Mark::kNote, "log",
        shown + " is " + access.owner + "'s, not " + account + "'s; " + account + " may write it",
        "run tidewell as " + access.owner + ", the log's owner, as the nightly run does");
    return;
  }
  list.Add(Mark::kOk, "log", shown + Owned(access.owner) + ", and " + account + " may write it");
}

void CheckInUse(Platform& platform, Checklist& list) {
  const InUseSupport support = platform.InUseCheckHere();
  Mark mark = Mark::kOk;
  if (!support.asked || support.check == InUseCheck::kNoLeases) mark = Mark::kNote;
  if (support.asked && support.check == InUseCheck::kNotPermitted) mark = Mark::kFail;
  list.Add(mark, "in-use check", support.how);
}

void CheckConfinement(Platform& platform, Checklist& list) {
  const ConfinementSupport support = platform.ConfinementHere();
  if (support.confines) {
    list.Add(Mark::kOk, "confinement",
             support.how + ", each run held to its directory by the kernel");
  } else {
    list.Add(Mark::kNote, "confinement", "none, " + support.how);
  }
}

// "MM-DD-YYYY HH:MM:SS" as "YYYYMMDDHHMMSS", which orders as the times do.
std::string Ordered(std::string_view clock) {
  if (clock.size() < RunSummary::kClockSize) return {};
  return std::string(clock.substr(6, 4)) + std::string(clock.substr(0, 2)) +
         std::string(clock.substr(3, 2)) + std::string(clock.substr(11, 2)) +
         std::string(clock.substr(14, 2)) + std::string(clock.substr(17, 2));
}

// The start of the last run that the log records, or of the newest plain
// rotated log when the log has none; "" when none is logged, or the log
// cannot be read.
std::string LastLoggedStart(Platform& platform, const std::string& log_name,
                            const std::vector<RotatedLog>& rotated) {
  std::vector<std::string> names{log_name};
  if (!rotated.empty() && !rotated.front().plain.empty()) names.push_back(rotated.front().plain);
  std::vector<char> piece(size_t{64} * 1024);
  for (const std::string& name : names) {
    std::unique_ptr<ReadOnlyFile> file;
    if (!platform.OpenForReading(name, file).ok()) continue;
    RunHistoryReader reader(1);
    size_t got = 0;
    bool read = true;
    while ((read = file->Read(std::span<char>(piece), got).ok()) && got > 0) {
      reader.Feed(std::string_view(piece.data(), got));
    }
    if (!read) continue;
    reader.Finish();
    if (reader.run_count() > 0) return std::string(reader.run(0).Started());
  }
  return {};
}

std::string DaysText(int64_t days) { return std::to_string(days) + (days == 1 ? " day" : " days"); }

// What the listing says of the mail files' ages against today.
struct Ages {
  int32_t found = 0;
  int64_t old = 0;
  int64_t after_today = 0;
  std::optional<int32_t> newest;
  std::string newest_name;
};

// The clock beside the mail and the log: a clock that makes every file old,
// or stands before the last logged run, is in the way. True when it is.
bool CheckClock(Platform& platform, Checklist& list, const Ages& ages, int32_t retention,
                const std::string& last_start) {
  const ClockReading now = platform.Now();
  const std::string now_text = ClockDateText(now) + " " + ClockTimeText(now);
  if (const std::optional<TimeZoneFault> zone = platform.TimeZoneProblem()) {
    list.Add(Mark::kFail, "clock",
             "time zone " + QuotedWord(platform.ShownWord(zone->zone)) + " cannot be read (" +
                 zone->reason + "): every run stops, nothing done",
             "set TZ to a time zone the system has, or unset it");
    return true;
  }
  std::string answer = "now " + now_text;
  if (ages.newest) {
    answer +=
        "; the newest mail file, " + ages.newest_name + ", is " + DaysText(*ages.newest) + " old";
  }
  if (ages.after_today > 0) {
    answer += "; " + std::to_string(ages.after_today) + " dated after today, never deleted";
  }
  answer += last_start.empty() ? "; no run logged" : "; the last logged run " + last_start;
  if (!last_start.empty() && Ordered(last_start) > Ordered(now_text)) {
    list.Add(Mark::kFail, "clock",
             answer + ", after now: the clock was ahead then, or is behind now",
             "set the clock right (date) before the next run");
    return true;
  }
  if (ages.newest && *ages.newest >= retention) {
    list.Add(Mark::kFail, "clock",
             answer + ": every mail file is " + std::to_string(retention) +
                 " or more days old, and the run would delete them all",
             "set the clock right (date) if it is ahead; if it is right, no mail came in " +
                 DaysText(retention) + ", and the run takes every file");
    return true;
  }
  list.Add(Mark::kOk, "clock", answer);
  return false;
}

// What the next run would delete, by the listing's dates, against the cap.
void CheckNextRun(Platform& platform, Checklist& list, const Options& options, const Ages& ages,
                  int32_t retention, bool clock_wrong) {
  std::string answer = std::to_string(ages.old) + " of " + std::to_string(ages.found) +
                       " mail files are " + std::to_string(retention) + " or more days old";
  if (!options.max_delete) {
    list.Add(Mark::kOk, "next run",
             answer + " (no " + std::string(Windows(platform) ? "/M" : "--max-delete") + ")");
    return;
  }
  const DeleteCap& cap = *options.max_delete;
  const int64_t allowed = DeleteCapFiles(cap, ages.found);
  const std::string cap_text =
      options.max_delete_as + std::to_string(cap.value) +
      (cap.percent ? "% allows " + std::to_string(allowed) : " allows " + std::to_string(allowed));
  if (ages.old <= allowed) {
    list.Add(Mark::kOk, "next run", answer + "; " + cap_text);
    return;
  }
  const std::string catch_up = "tidewell" + DirectoryWords(platform, options) +
                               (Windows(platform) ? " /M 100% " : " --max-delete=100% ") +
                               std::to_string(retention);
  list.Add(Mark::kFail, "next run",
           answer + ", more than " + cap_text +
               ": the run deletes none and exits 25, every night until they are fewer",
           clock_wrong ? "set the clock right first (see clock)"
                       : "to catch up once, run once by hand: " + catch_up);
}

void CheckHoldingPlace(Platform& platform, Checklist& list, const std::string& account) {
  const HoldingPlaceLook look = platform.HoldingPlaceHere();
  const std::string name(kHoldingPlaceName);
  switch (look.state) {
    case HoldingPlaceState::kNotKept:
      return;
    case HoldingPlaceState::kMissing:
      list.Add(Mark::kOk, "holding place",
               "none yet; the first run that removes a mail file makes " + name);
      return;
    case HoldingPlaceState::kOwn:
      list.Add(Mark::kOk, "holding place", name + ", " + account + "'s own");
      return;
    case HoldingPlaceState::kRefused:
      break;
  }
  list.Add(Mark::kFail, "holding place",
           name + " is not the run's own" + (look.words.empty() ? "" : " (" + look.words + ")") +
               ": a run that removes stops at it",
           "make it " + account + "'s alone, mode 0700 (chown " + account + " " + name +
               "; chmod 700 " + name + "), or, empty, remove it (rmdir " + name + ")");
}

void CheckRotatedLogs(Platform& platform, Checklist& list, const std::vector<RotatedLog>& rotated) {
  if (rotated.empty()) {
    list.Add(Mark::kOk, "rotated logs", "none");
    return;
  }
  std::string names;
  size_t files = 0;
  for (const RotatedLog& log : rotated) {
    for (const std::string* name : {&log.plain, &log.compressed}) {
      if (name->empty()) continue;
      if (files < 3) names += (files == 0 ? "" : ", ") + Shown(platform, *name);
      ++files;
    }
  }
  if (files > 3) names += ", and " + std::to_string(files - 3) + " more";
  list.Add(Mark::kOk, "rotated logs",
           std::to_string(files) + " (" + names + "), which --history reads");
}

// The days the tail gives, as the run reads them into `state`; false when
// the tail stops every run.
bool CheckDays(Platform& platform, Checklist& list, const Options& options, RunState& state) {
  const TailNumber number = ReadNumber(NormalizeCommandTail(options.tail));
  Stop stop = number.stop;
  if (!stop) {
    state.retention_from_command_tail = number.value > 0.0;
    const WholeNumber whole = state.retention_from_command_tail
                                  ? RoundToWhole(number.value)
                                  : WholeNumber{kDefaultRetentionDays, std::nullopt};
    stop = whole.stop;
    state.RetentionDays = whole.value;
  }
  if (stop) {
    list.Add(Mark::kFail, "days",
             QuotedWord(platform.ShownWord(options.tail)) + " stops every run (" +
                 std::string(FailureMessage(stop->failure)) + ")",
             "give a number of days the run can read");
    return false;
  }
  list.Add(Mark::kOk, "days",
           std::to_string(state.RetentionDays) +
               (state.retention_from_command_tail ? " (from the command line)" : " (the default)"));
  return true;
}

}  // namespace

std::string RealRunRefusal(Platform& platform) {
  const std::string account = platform.AccountName();
  const bool windows = Windows(platform);
  const WriteAccess directory = platform.WriteAccessOf("");
  const WriteAccess log = platform.WriteAccessOf(kRunLogName);
  std::string where;
  std::string fix;
  if (log.there && !log.may_write) {
    where = account + " may not write " + std::string(kRunLogName) + Owned(log.owner);
    fix = !log.own && !log.owner.empty()
              ? "as root: chown " + account + " " + std::string(kRunLogName) +
                    ", or run tidewell as " + log.owner
              : "give " + account + " the right to write it";
  } else if (directory.there && !directory.may_write) {
    where = account + " may not write this directory" + Owned(directory.owner);
    fix = !directory.own && !directory.owner.empty()
              ? "run tidewell as " + directory.owner + ", the directory's owner"
              : "run tidewell as an account that may write it";
  } else {
    return {};
  }
  return "a real run here would fail: " + where + "; " + fix + "; see '" +
         std::string(windows ? "tidewell /CHECK" : "tidewell --check") + "'";
}

int CheckSetup(Platform& platform, const Options& options) {
  Checklist list(platform);
  const std::string account = platform.AccountName();
  list.Say("tidewell: the run of \"" + CheckedCommand(platform) + "\" here, as " + account);

  RunState state;
  const bool days_read = CheckDays(platform, list, options, state);

  const bool directory_writable = CheckDirectory(platform, list, account);

  // One reading of the directory for the log's name, in any case, and the
  // rotated logs beside it, as a run and --history find them.
  LogNameSearch log_search;
  RotatedLogs rotated_logs;
  const Status reading = platform.ReadDirectory([&](std::string_view name) {
    log_search.Take(name);
    rotated_logs.Take(name);
  });
  const std::string log_name = log_search.LogName();
  const std::vector<RotatedLog> rotated = rotated_logs.NewestFirst();

  CheckLog(platform, list, account, log_name, directory_writable);
  CheckInUse(platform, list);
  CheckConfinement(platform, list);

  Ages ages;
  int32_t found_count = 0;
  const ListingOutcome listed = ListMailFiles(platform, state.MailListing, found_count, kMailMask);
  if (!reading.ok() || !listed.failure.ok()) {
    const Status& failure = reading.ok() ? listed.failure : reading;
    list.Add(Mark::kFail, "mail files",
             "the directory cannot be listed (" + failure.words() + "): every run stops");
  } else {
    ages.found = state.FoundCount();
    ForEachListedAge(platform, state, [&](int i, std::optional<int32_t> age) {
      if (!age) {
        ++ages.after_today;
        return;
      }
      if (*age >= state.RetentionDays) ++ages.old;
      if (!ages.newest || *age < *ages.newest) {
        ages.newest = age;
        ages.newest_name = Shown(
            platform, DeletionName(state.MailListing.NameField(static_cast<size_t>(i)).view()));
      }
    });
    const bool clock_wrong = CheckClock(platform, list, ages, state.RetentionDays,
                                        LastLoggedStart(platform, log_name, rotated));
    if (days_read) {
      CheckNextRun(platform, list, options, ages, state.RetentionDays, clock_wrong);
    }
  }
  CheckHoldingPlace(platform, list, account);
  CheckRotatedLogs(platform, list, rotated);

  if (list.failed() == 0) {
    list.Say("ready: the run would do its work here");
  } else {
    list.Say("not ready: " + std::to_string(list.failed()) + " of " + std::to_string(list.asked()) +
             " failed");
  }
  platform.ConsoleWrite(list.text());
  return list.failed() == 0 ? kExitNormal : kExitFatalStop;
}

}  // namespace tidewell
