/*
 * Sets the mail files' dates, the clock and the last logged run beside each other to tell a wrong
 * clock before it costs mail. AgesOfListed sums up the listing and LastLoggedStart reads the log;
 * CheckClock weighs both against now, and CheckNextRun sets the count of old files against the
 * cap. The result of CheckClock goes into CheckNextRun, where it changes the advice. The ages are
 * counted against the retention in the RunState, so that must be set and the files listed before
 * these are called.
 */
#include "driver/setup_check_clock.h"

#include <memory>
#include <span>
#include <string_view>

#include "driver/delete_cap.h"
#include "driver/file_age.h"
#include "driver/log_reader.h"
#include "driver/mail_delete.h"
#include "text/clock_text.h"
#include "text/quoting.h"

namespace tidewell {
namespace {

// "MM-DD-YYYY HH:MM:SS" as "YYYYMMDDHHMMSS", which orders as the times do.
std::string Ordered(std::string_view clock) {
  // Too short a text gives "", which sorts before every time, so a damaged start in the log is not
  // taken for one after now.
  if (clock.size() < RunSummary::kClockSize) return {};
  // Year, month and day come first, then the time: "03-09-2024 07:05:00" becomes "20240309070500".
  // Compared as they stand, "12-31-2023" would come after "01-01-2024".
  return std::string(clock.substr(6, 4)) + std::string(clock.substr(0, 2)) +
         std::string(clock.substr(3, 2)) + std::string(clock.substr(11, 2)) +
         std::string(clock.substr(14, 2)) + std::string(clock.substr(17, 2));
}

std::string DaysText(int64_t days) { return std::to_string(days) + (days == 1 ? " day" : " days"); }

// The clock's answer before its verdict: now, the newest mail file, and the
// last logged run.
std::string ClockAnswer(const std::string& now_text, const MailAges& ages,
                        const std::string& last_start) {
  // Parts without an answer are left out, but a missing last run is said outright, as it means
  // that the comparison with the log was not made.
  std::string answer = "now " + now_text;
  if (ages.newest) {
    answer +=
        "; the newest mail file, " + ages.newest_name + ", is " + DaysText(*ages.newest) + " old";
  }
  if (ages.after_today > 0) {
    answer += "; " + std::to_string(ages.after_today) + " dated after today, never deleted";
  }
  answer += last_start.empty() ? "; no run logged" : "; the last logged run " + last_start;
  return answer;
}

// The run's directory, as a command names it: its -C words as given.
std::string DirectoryWords(Checklist& list, const Options& options) {
  // Each directory keeps its own switch and its place in the order, with a space in front, so that
  // the result can follow "tidewell" directly.
  std::string words;
  for (const std::string& directory : options.directories) {
    words += (list.windows() ? " /C " : " -C ") + list.CommandWord(directory);
  }
  return words;
}

}  // namespace

MailAges AgesOfListed(Clock& clock, Checklist& list, const RunState& state) {
  MailAges ages;
  ages.found = state.FoundCount();
  // No age means a date after today. Such a file is counted apart and can be neither old nor the
  // newest; otherwise one file dated ahead would hide that the rest are old.
  ForEachListedAge(clock, state, [&](int i, std::optional<int32_t> age) {
    if (!age) {
      ++ages.after_today;
      return;
    }
    // A file exactly as old as the retention counts as old. With 30 days and files of 45, 30 and
    // 12 days and one dated ahead, `old` is 2, `newest` is 12 and `after_today` is 1.
    if (*age >= state.RetentionDays) ++ages.old;
    if (!ages.newest || *age < *ages.newest) {
      ages.newest = age;
      ages.newest_name =
          list.Shown(DeletionName(state.MailListing.NameField(static_cast<size_t>(i)).view()));
    }
  });
  return ages;
}

std::string LastLoggedStart(Files& files, const std::string& log_name,
                            const std::vector<RotatedLog>& rotated) {
  std::vector<std::string> names{log_name};
  // The list is newest first, so the front is the log rotated last. If that one has no plain file,
  // no older one is tried.
  if (!rotated.empty() && !rotated.front().plain.empty()) names.push_back(rotated.front().plain);
  std::vector<char> piece(size_t{64} * 1024);
  // The second name is reached when the first gives no run: it does not open, fails while being
  // read, or records none.
  for (const std::string& name : names) {
    std::unique_ptr<ReadOnlyFile> file;
    if (!files.OpenForReading(name, file).ok()) continue;
    // A new reader for each file, so that a log given up halfway leaves nothing behind in the next
    // one's result.
    RunHistoryReader reader(1);
    size_t got = 0;
    bool read = true;
    // Ends at a failed read or at one that brings nothing, the end of the file; `read` tells the
    // two apart afterwards.
    while ((read = file->Read(std::span<char>(piece), got).ok()) && got > 0) {
      reader.Feed(std::string_view(piece.data(), got));
    }
    // A log read in part is dropped whole, since a later run may stand in the part that was not
    // read.
    if (!read) continue;
    reader.Finish();
    if (reader.run_count() > 0) return std::string(reader.run(0).Started());
  }
  return {};
}

bool CheckClock(Clock& clock, CommandLine& command_line, Checklist& list, const MailAges& ages,
                int32_t retention, const std::string& last_start) {
  const ClockReading now = clock.Now();
  const std::string now_text = ClockDateText(now) + " " + ClockTimeText(now);
  // Asked before the comparisons, because times worked out in a zone that cannot be read would
  // prove nothing.
  if (const std::optional<TimeZoneFault> zone = clock.TimeZoneProblem()) {
    list.Add(CheckMark::kFail, "clock",
             "time zone " + QuotedWord(command_line.ShownWord(zone->zone)) + " cannot be read (" +
                 zone->reason + "): every run stops, nothing done",
             "set TZ to a time zone the system has, or unset it");
    return true;
  }
  const std::string answer = ClockAnswer(now_text, ages, last_start);
  // Strictly later: a run logged in this same second is no sign of a wrong clock.
  if (!last_start.empty() && Ordered(last_start) > Ordered(now_text)) {
    list.Add(CheckMark::kFail, "clock",
             answer + ", after now: the clock was ahead then, or is behind now",
             "set the clock right (date) before the next run");
    return true;
  }
  // If even the newest is old enough, so are the others that have an age. The dates alone cannot
  // tell a clock that is ahead from a time without mail, so the fix speaks of both.
  if (ages.newest && *ages.newest >= retention) {
    list.Add(CheckMark::kFail, "clock",
             answer + ": every mail file is " + std::to_string(retention) +
                 " or more days old, and the run would delete them all",
             "set the clock right (date) if it is ahead; if it is right, no mail came in " +
                 DaysText(retention) + ", and the run takes every file");
    return true;
  }
  list.Add(CheckMark::kOk, "clock", answer);
  return false;
}

void CheckNextRun(Checklist& list, const Options& options, const MailAges& ages, int32_t retention,
                  bool clock_wrong) {
  std::string answer = std::to_string(ages.old) + " of " + std::to_string(ages.found) +
                       " mail files are " + std::to_string(retention) + " or more days old";
  // Without a cap there is nothing to exceed, and the count of old files is given for information.
  if (!options.max_delete) {
    list.Add(CheckMark::kOk, "next run",
             answer + " (no " + std::string(list.windows() ? "/M" : "--max-delete") + ")");
    return;
  }
  const DeleteCap& cap = *options.max_delete;
  const int64_t allowed = DeleteCapFiles(cap, ages.found);
  const std::string cap_text =
      options.max_delete_as + std::to_string(cap.value) +
      (cap.percent ? "% allows " + std::to_string(allowed) : " allows " + std::to_string(allowed));
  // Reaching the cap is still within it: with 5 allowed, 5 old files pass and 6 fail.
  if (ages.old <= allowed) {
    list.Add(CheckMark::kOk, "next run", answer + "; " + cap_text);
    return;
  }
  // The command to catch up names the same directories and days but lifts the cap to 100%, for
  // instance "tidewell -C mail --max-delete=100% 30".
  const std::string catch_up = "tidewell" + DirectoryWords(list, options) +
                               (list.windows() ? " /M 100% " : " --max-delete=100% ") +
                               std::to_string(retention);
  // That command is held back while the clock is wrong, since it would delete by false ages with
  // the cap out of the way.
  list.Add(CheckMark::kFail, "next run",
           answer + ", more than " + cap_text +
               ": the run deletes none and exits 25, every night until they are fewer",
           clock_wrong ? "set the clock right first (see clock)"
                       : "to catch up once, run once by hand: " + catch_up);
}

}  // namespace tidewell
