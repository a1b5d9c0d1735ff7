#include "driver/pruning_pass.h"

#include <memory>
#include <optional>
#include <string>

#include "calendar/day_numbers.h"
#include "dos/dos_search.h"
#include "driver/fatal_report.h"
#include "driver/run_log.h"
#include "driver/service_failure.h"
#include "text/clock_text.h"
#include "text/fatal_stop.h"
#include "text/number_text.h"
#include "text/quoting.h"

namespace tidewell {

std::string_view ListedDateText(std::string_view entry) {
  if (entry.size() < kDateTextColumn) return {};
  const std::string_view rest = entry.substr(kDateTextColumn - 1);
  return rest.substr(0, rest.find(' '));
}

std::string DeletionName(std::string_view name_field) {
  const std::string_view base_columns = name_field.substr(0, kBaseNameWidth);
  const std::string_view base = base_columns.substr(0, base_columns.find(' '));
  const std::string_view extension =
      name_field.size() > kBaseNameWidth ? name_field.substr(kBaseNameWidth, 4)
                                         : std::string_view();
  // Made in one string: a name fits its inline room, and this runs once
  // per old file.
  std::string name(base);
  name.append(extension);
  return name;
}

bool DeleteMailFile(Platform& platform, std::string_view deletion_name, bool remove) {
  const std::string name(deletion_name);
  // A search with attribute mask 0 sees only ordinary and read-only files.
  // The file is held from this look until its removal, so that what was
  // looked at is what goes.
  DirectoryEntry entry;
  std::unique_ptr<RemovalClaim> claim;
  if (const Status status = platform.ClaimForRemoval(deletion_name, entry, claim);
      !status.ok()) {
    const bool gone = IsNotThere(status.code());
    // A preview goes on past a file that a real run took meanwhile.
    if (gone && !remove) return false;
    RaiseServiceFailure(Service::kDeleteFind, status.code(), name, {},
                        gone ? std::string() : status.words());
  }
  const uint8_t attribute = DosAttribute(entry);
  if ((attribute & kAttributeDirectory) != 0) RaiseDeleteRefusal(DeleteRefusal::kDirectory, name);
  if ((attribute & (kAttributeHidden | kAttributeSystem)) != 0) {
    RaiseDeleteRefusal(entry.kind == EntryKind::kOther ? DeleteRefusal::kNotRegular
                                                       : DeleteRefusal::kHiddenOrSystem,
                       name);
  }
  if ((attribute & kAttributeReadOnly) != 0) RaiseDeleteRefusal(DeleteRefusal::kReadOnly, name);
  // Another program has it open: DOS refuses the delete with a sharing
  // violation, and so does a preview.
  if (claim->InUse()) RaiseDeleteRefusal(DeleteRefusal::kInUse, name);
  if (!remove) return true;
  if (const Status status = claim->Remove(); !status.ok()) {
    const DosError error = status.code();
    // "Access denied" and "in use" say it all; a failure of another kind
    // says why.
    const bool plain = error == DosError::kFileNotFound || error == DosError::kAccessDenied ||
                       error == DosError::kSharingViolation;
    RaiseServiceFailure(Service::kDeleteRemove, error, name, {},
                        plain ? std::string() : status.words());
  }
  return true;
}

namespace {

// Today's date, its text, and what the conversion of that text gave; before
// the first reading, what the conversion of no text gives.
struct Today {
  int year = 0, month = 0, day = 0;
  std::string text;
  DayNumber number = 0;
  int16_t status = kStatusWrongLength;
  int32_t order = 0;
};

// The clock is read for every entry, so a run past midnight ages the later
// ones against the new day; today's text is made and converted again only
// then.
void ReadToday(Platform& platform, Today& today) {
  const ClockReading now = platform.Now();
  if (!today.text.empty() && now.day == today.day && now.month == today.month &&
      now.year == today.year) {
    return;
  }
  today.year = now.year;
  today.month = now.month;
  today.day = now.day;
  today.text = ClockDateText(now);
  DateTextToDayNumber(today.text, today.number, today.status);
  today.order = DateTextOrder(today.text).value_or(0);
}

// The age in days of a file dated `date_text`, or nothing for a file dated
// after today. Today first, then the file, through the one shared output: a
// file date that does not convert leaves today's number there.
std::optional<int32_t> FileAgeOf(Platform& platform, RunState& state, Today& today,
                                 std::string_view date_text) {
  ReadToday(platform, today);
  // What the conversion of today's text leaves in the shared outputs.
  if (today.status >= 0) state.DayNumberOutput = today.number;
  state.StatusOutput = today.status;
  const bool today_known = today.status >= 0;
  const DayNumber today_number = state.DayNumberOutput;
  DateTextToDayNumber(date_text, state.DayNumberOutput, state.StatusOutput);
  const DayNumber file_day = state.DayNumberOutput;

  // A file dated after today is younger than any retention: a clock that
  // was set back must not take every mail file with it. The dates are
  // compared as dates, which still holds where day numbers end (2069).
  const std::optional<int32_t> file_order = DateTextOrder(date_text);
  if (file_order && *file_order > today.order) return std::nullopt;
  // A clock past the last day number cannot age anything.
  return today_known ? int32_t{today_number} - file_day : 0;
}

// Deletes one file old enough, or tells what a dry run would, and logs it.
void PruneOldFile(Platform& platform, RunState& state, const std::string& deletion_name,
                  std::string_view date_text, int32_t FileAge) {
  bool there = true;
  try {
    there = DeleteMailFile(platform, deletion_name, !state.DryRun);
  } catch (const FatalStop& stop) {
    if (!state.KeepGoing) throw;
    // Told in the words a stop at it would have used, and left for a
    // later run; the rest of the pass goes on. A dry run tells the same.
    platform.ErrorWrite(FailureErrorLine(stop));
    ++state.LeftCount;
    return;
  }
  // The lines the program adds to the screen show a name as standard
  // error does. A run that deletes says nothing of each file there, so
  // the name is shown only for such a line.
  const auto shown_name = [&platform, &deletion_name] {
    return EscapeControls(deletion_name, platform.EightBitControls());
  };
  if (!there) {
    Output(platform, state.console, {shown_name(), " is no longer there"},
           LineEnd::kEnd);
    return;
  }
  ++state.DeletedCount;
  if (state.DryRun) {
    Output(platform, state.console,
           {"Would delete ", shown_name(), ", ", TrimmedNumberText(FileAge),
            FileAge == 1 ? " day old" : " days old"},
           LineEnd::kEnd);
  }
  try {
    WriteDeletionLine(state, deletion_name, date_text, FileAge);
  } catch (const FatalStop&) {
    // The file is gone and the log cannot say so: standard error is the
    // one place left that can, beside the log's own failure.
    if (!state.DryRun) {
      platform.ErrorWrite("tidewell: " + EscapeControls(deletion_name) +
                          ": removed, but its line could not be written to the log\n");
    }
    throw;
  }
}

}  // namespace

void PruneMailFiles(Platform& platform, RunState& state) {
  const int32_t entry_count = state.FoundCount;
  Today today;
  for (int i = 1; i <= entry_count; ++i) {
    const ListingEntry& entry = state.MailListing[i];
    const std::string_view date_text = ListedDateText(entry);
    const std::optional<int32_t> FileAge = FileAgeOf(platform, state, today, date_text);
    if (!FileAge || *FileAge < 0 || *FileAge < state.RetentionDays) continue;
    const std::string_view name_field = std::string_view(entry).substr(0, kNameFieldWidth);
    PruneOldFile(platform, state, DeletionName(name_field), date_text, *FileAge);
  }
}

}  // namespace tidewell
