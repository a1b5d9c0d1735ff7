#include "driver/pruning_pass.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calendar/day_numbers.h"
#include "driver/fatal_report.h"
#include "driver/run_log.h"
#include "driver/service_failure.h"
#include "listing/mail_listing.h"
#include "search/dos_search.h"
#include "text/clock_text.h"
#include "text/fatal_stop.h"
#include "text/number_text.h"
#include "text/quoting.h"

namespace tidewell {

std::string DeletionName(std::string_view name_field) {
  const std::string_view base_columns = name_field.substr(0, kBaseNameWidth);
  const std::string_view base = base_columns.substr(0, base_columns.find(' '));
  const std::string_view extension = name_field.size() > kBaseNameWidth
                                         ? name_field.substr(kBaseNameWidth, 4)
                                         : std::string_view();
  // Made in one string: a name fits its inline room, and this runs once
  // per old file.
  std::string name(base);
  name.append(extension);
  return name;
}

namespace {

// Holds the directory against previews for the removals, or stops the run,
// naming the holder; `name` is the file that would have gone next.
void HoldDirectory(Platform& platform, const std::string& name) {
  if (const Status held = platform.HoldDirectoryForRemoval(); !held.ok()) {
    RaiseRunStop(Service::kDirectoryHold, held, name);
  }
}

}  // namespace

DeletionOutcome DeleteMailFile(Platform& platform, std::string_view deletion_name,
                               const DeletionRequest& request) {
  const std::string name(deletion_name);
  // A search with attribute mask 0 sees only ordinary and read-only files.
  // The file is held from this look until its removal, so that what was
  // looked at is what goes.
  DirectoryEntry entry;
  std::unique_ptr<RemovalClaim> claim;
  DeletionOutcome outcome;
  if (request.remove) HoldDirectory(platform, name);
  const Status claimed = request.remove ? platform.ClaimForRemoval(deletion_name, entry, claim)
                                        : platform.ClaimForPreview(deletion_name, entry, claim);
  if (!claimed.ok()) {
    const bool gone = IsNotThere(claimed.code());
    // A preview goes on past a file that a real run took meanwhile, and
    // stops, saying so, when a real run is at work here: what it would show
    // is being changed under it.
    if (!request.remove && gone) {
      outcome.there = false;
      return outcome;
    }
    if (!request.remove &&
        (claimed.code() == DosError::kLockViolation ||
         claimed.code() == DosError::kSharingViolation) &&
        !claimed.words().empty()) {
      RaiseRunStop(Service::kLogOpen, claimed, name,
                   claimed.code() == DosError::kLockViolation
                       ? "not previewed, a run is removing mail files here now"
                       : "not previewed, another program holds the directory locked");
    }
    // A file that is gone needs no more words than the table's.
    RaiseServiceFailure(Service::kDeleteFind, gone ? Status::Error(claimed.code()) : claimed, name);
  }
  // Written since the listing: the file is as old as it is now.
  if (request.still_old && !request.still_old(entry)) {
    outcome.young = true;
    return outcome;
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
  if (claim->InUse()) RaiseDeleteRefusal(DeleteRefusal::kInUse, name, claim->InUseWords());
  outcome.check = claim->Check();
  if (!request.remove) return outcome;
  // From here to the file's log line, a signal that would end the run
  // waits: the removal and its line go together.
  outcome.signals = platform.HoldSignals();
  if (const Status status = claim->Remove(); !status.ok()) {
    const DosError error = status.code();
    // "Access denied" says it all; a failure of another kind says why, and
    // so does a sharing violation in the system's own words, where it has
    // them (Windows).
    const bool plain = error == DosError::kFileNotFound || error == DosError::kAccessDenied;
    RaiseServiceFailure(Service::kDeleteRemove, plain ? Status::Error(error) : status, name);
  }
  outcome.opened_during_removal = claim->OpenedDuringRemoval();
  if (!outcome.opened_during_removal) outcome.removed = std::move(claim);
  return outcome;
}

bool DeleteMailFile(Platform& platform, std::string_view deletion_name, bool remove) {
  DeletionRequest request;
  request.remove = remove;
  return DeleteMailFile(platform, deletion_name, request).there;
}

namespace {

// Today's date, its text, and what the conversion of that text gave; before
// the first reading, what the conversion of no text gives. `days` counts the
// days read, so that what was worked out against one is known as such.
struct Today {
  int year = 0, month = 0, day = 0;
  std::string text;
  DayNumber number = 0;
  int16_t status = kStatusWrongLength;
  int32_t order = 0;
  uint32_t days = 0;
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
  ++today.days;
}

// 12-31-2107 as DateTextOrder gives it: the last day a DOS date can hold.
constexpr int32_t kLastDosDateOrder = 21071231;

// FileAgeOf against the day already read.
std::optional<int32_t> AgeAgainstToday(RunState& state, const Today& today,
                                       std::string_view date_text) {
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
  // DOS dates end on 31 December 2107, and a file dated later is listed
  // on that day: it may be of any day after it, and so is never older than
  // a clock past it.
  if (file_order == kLastDosDateOrder && today.order > kLastDosDateOrder) return std::nullopt;
  // A clock past the last day number cannot age anything.
  return today_known ? int32_t{today_number} - file_day : 0;
}

// The age in days of a file dated `date_text`, or nothing for a file dated
// after today. Today first, then the file, through the one shared output: a
// file date that does not convert leaves today's number there.
std::optional<int32_t> FileAgeOf(Platform& platform, RunState& state, Today& today,
                                 std::string_view date_text) {
  ReadToday(platform, today);
  return AgeAgainstToday(state, today, date_text);
}

// The ages of the dates already seen in the pass, by the listing's date
// word: a directory's mail falls on a few hundred dates, and every file of
// one date is as old as the others until the day changes. Each keeps what
// its conversion left in the shared outputs, which a file of that date
// leaves there again.
class AgesByDate {
 public:
  struct Aged {
    ListingEntry date_text;
    std::optional<int32_t> age;
  };

  // FileAgeOf for slot `i`, with its date text; the clock is read once.
  const Aged& Of(Platform& platform, RunState& state, Today& today, int i) {
    ReadToday(platform, today);
    const uint16_t word = state.MailListing.found(static_cast<size_t>(i)).date_word();
    Slot& slot = slots_[(word ^ (word >> 8)) % slots_.size()];
    if (slot.days != today.days || slot.date_word != word) {
      slot.days = today.days;
      slot.date_word = word;
      slot.aged.date_text = state.MailListing.DateText(static_cast<size_t>(i));
      slot.aged.age = AgeAgainstToday(state, today, slot.aged.date_text);
      slot.day_number_output = state.DayNumberOutput;
      slot.status_output = state.StatusOutput;
    } else {
      state.DayNumberOutput = slot.day_number_output;
      state.StatusOutput = slot.status_output;
    }
    return slot.aged;
  }

 private:
  struct Slot {
    uint32_t days = 0;  // none read yet: never today's
    uint16_t date_word = 0;
    DayNumber day_number_output = 0;
    int16_t status_output = 0;
    Aged aged;
  };
  std::vector<Slot> slots_ = std::vector<Slot>(256);
};

// The date text that the listing would show for the entry now.
std::string DateTextNow(const DirectoryEntry& entry) {
  return std::string(ListingDateText(DosDateWord(entry.modified)).view());
}

// What decides a listed file's age at its delete: the listing's date and
// age until the claim has read the file's time stamp, then that.
struct AgeJudgement {
  std::string date_text;
  int32_t age = 0;
};

// Whether a file listed as `judged` is still old enough by the time stamp
// its claim read (`entry`); `judged` then holds what decided. The delete
// and the cap's look ask this one question.
bool StillOld(Platform& platform, RunState& state, const DirectoryEntry& entry,
              AgeJudgement& judged) {
  std::string now_text = DateTextNow(entry);
  if (now_text == judged.date_text) return true;
  // A listed date that names no day (which only a table made by hand
  // holds) has no time stamp to be compared with: its judgement stands.
  DayNumber listed_day = 0;
  int16_t listed_status = 0;
  DateTextToDayNumber(judged.date_text, listed_day, listed_status);
  if (listed_status < 0) return true;
  Today today;
  const std::optional<int32_t> age = FileAgeOf(platform, state, today, now_text);
  if (!age || *age < 0 || *age < state.RetentionDays) return false;
  judged.date_text = std::move(now_text);
  judged.age = *age;
  return true;
}

// What a judged request judges with: one pointer for the request's call to
// keep, which it keeps in place rather than on the heap, once per old file.
struct Judging {
  Platform& platform;
  RunState& state;
  AgeJudgement& judged;
};

// A request that judges the file again by what its claim read.
DeletionRequest JudgedRequest(const Judging& judging, bool remove) {
  DeletionRequest request;
  request.remove = remove;
  request.still_old = [&judging](const DirectoryEntry& entry) {
    return StillOld(judging.platform, judging.state, entry, judging.judged);
  };
  return request;
}

// Says that a removed file was opened by another program as it went.
void TellOpenedWhileRemoved(Platform& platform, RunState& state, std::string_view name) {
  // Too late to keep it: the program that opened it holds a file without
  // a name, and what it writes there is lost.
  ++state.OpenedWhileRemovedCount;
  platform.ErrorWrite("tidewell: " + EscapeControls(name) +
                      ": removed as another program opened it; what that program "
                      "writes to it is lost\n");
}

// The last file removed, watched for a late opener over its line, until
// the next file's claim or the pass's end or stop: a program that found its
// name just before the unlink opens it a moment later, and is told then,
// after the file's line.
class WatchedRemoval {
 public:
  WatchedRemoval(Platform& platform, RunState& state) : platform_(platform), state_(state) {}
  ~WatchedRemoval() { Settle(); }
  WatchedRemoval(const WatchedRemoval&) = delete;
  WatchedRemoval& operator=(const WatchedRemoval&) = delete;

  void Watch(std::string name, std::unique_ptr<RemovalClaim> claim) {
    Settle();
    name_ = std::move(name);
    claim_ = std::move(claim);
  }
  // Lets the watched claim go, telling a late opener.
  void Settle() {
    if (!claim_) return;
    claim_->LetGo();
    if (claim_->OpenedDuringRemoval()) TellOpenedWhileRemoved(platform_, state_, name_);
    claim_.reset();
  }

 private:
  Platform& platform_;
  RunState& state_;
  std::string name_;
  std::unique_ptr<RemovalClaim> claim_;
};

// Deletes one file old enough, or tells what a dry run would, and logs it.
// The listing's date decided that the file is old enough; the time stamp
// read under the claim decides again, and the line says what decided. The
// file removed before is let go once this one is claimed.
void PruneOldFile(Platform& platform, RunState& state, const Options& options,
                  WatchedRemoval& watched, const std::string& deletion_name,
                  std::string_view listed_date_text, int32_t listed_age) {
  AgeJudgement judged{std::string(listed_date_text), listed_age};
  const Judging judging{platform, state, judged};
  const DeletionRequest request = JudgedRequest(judging, !options.dry_run);
  const std::string& date_text = judged.date_text;
  const int32_t& FileAge = judged.age;
  DeletionOutcome outcome;
  // The file removed before is let go before this one is claimed: a
  // program that met its lease waits no longer, and goes on before this
  // file's lease is taken, which it would otherwise meet in the middle.
  watched.Settle();
  try {
    outcome = DeleteMailFile(platform, deletion_name, request);
  } catch (const FatalStop& stop) {
    if (!options.keep_going || stop.ends_run) throw;
    // Left for a later run, and the rest of the pass goes on; the block
    // says which and why. A file its user marked read-only, hidden or
    // system is kept on purpose, night after night: its line is all that
    // tells it. Any other is a failure, told in the words a stop at it
    // would have used. A dry run tells the same.
    if (stop.kept.empty()) {
      platform.ErrorWrite(FailureErrorLine(stop, platform.Conventions()));
      ++state.LeftCount;
    }
    if (Stop log_stop = state.log.WriteLeft(deletion_name, date_text, FileAge,
                                            stop.kept.empty()
                                                ? FailureCauseWords(stop, CommandLineConventions{})
                                                : "kept: " + stop.kept)) {
      throw *log_stop;
    }
    return;
  }
  if (outcome.young) return;
  // The lines the program adds to the screen show a name as standard
  // error does. A run that deletes says nothing of each file there, so
  // the name is shown only for such a line.
  const auto shown_name = [&platform, &deletion_name] {
    return EscapeControls(deletion_name, platform.EightBitControls());
  };
  if (!outcome.there) {
    Output(platform, state.console, {shown_name(), " is no longer there"}, LineEnd::kEnd);
    return;
  }
  ++state.DeletedCount;
  if (options.dry_run) {
    Output(platform, state.console,
           {"Would delete ", shown_name(), ", ", TrimmedNumberText(FileAge),
            FileAge == 1 ? " day old" : " days old"},
           LineEnd::kEnd);
  } else if (outcome.check == InUseCheck::kNotPermitted) {
    ++state.UncheckedCount;
  }
  if (outcome.opened_during_removal) TellOpenedWhileRemoved(platform, state, deletion_name);
  // Watched from here: what its line says stands, and a late opener is
  // told beside it.
  if (outcome.removed) watched.Watch(deletion_name, std::move(outcome.removed));
  try {
    // -v shows the line as the log has it, so that a journal holds the
    // names; a dry run's line above already shows each.
    const ScreenCopy screen{platform, state.console};
    if (Stop stop =
            state.log.WriteDeletion(deletion_name, date_text, FileAge,
                                    options.verbose && !options.dry_run ? &screen : nullptr)) {
      throw *stop;
    }
  } catch (const FatalStop&) {
    // The file is gone and the log cannot say so: standard error is the
    // one place left that can, beside the log's own failure.
    if (!options.dry_run) {
      platform.ErrorWrite("tidewell: " + EscapeControls(deletion_name) +
                          ": removed, but its line could not be written to the log\n");
    }
    watched.Settle();
    throw;
  }
  // A signal that waits to end the run acts once the hold is let go, at
  // the return: the file is let go first, and a late opener told.
  if (outcome.signals && outcome.signals->Waiting()) watched.Settle();
}

// Says once, at the end of the pass or where it stopped, how many files
// were removed without the in-use check because the run may not make it.
class UncheckedRemovalsNote {
 public:
  UncheckedRemovalsNote(Platform& platform, const RunState& state)
      : platform_(platform), state_(state) {}
  ~UncheckedRemovalsNote() {
    const int32_t count = state_.UncheckedCount;
    if (count == 0) return;
    platform_.ErrorWrite("tidewell: " + TrimmedNumberText(count) +
                         (count == 1 ? " mail file was" : " mail files were") +
                         " removed without the in-use check: the run neither owns them nor has "
                         "CAP_LEASE, so it may not take the lease that tells whether another "
                         "program has a file open; run it as the files' owner\n");
  }
  UncheckedRemovalsNote(const UncheckedRemovalsNote&) = delete;
  UncheckedRemovalsNote& operator=(const UncheckedRemovalsNote&) = delete;

 private:
  Platform& platform_;
  const RunState& state_;
};

// Each listed file old enough to go, in listing order, with its entry's
// index, its age and its date text; `visit` returns false to end the walk.
template <typename Visit>
void ForEachOldFile(Platform& platform, RunState& state, Visit visit) {
  const int32_t entry_count = state.FoundCount;
  Today today;
  AgesByDate ages;
  for (int i = 1; i <= entry_count; ++i) {
    const AgesByDate::Aged& aged = ages.Of(platform, state, today, i);
    const std::optional<int32_t> FileAge = aged.age;
    if (!FileAge || *FileAge < 0 || *FileAge < state.RetentionDays) continue;
    if (!visit(i, *FileAge, aged.date_text.view())) return;
  }
}

std::string EntryDeletionName(const RunState& state, int i) {
  return DeletionName(state.MailListing.NameField(static_cast<size_t>(i)));
}

void PruneEntry(Platform& platform, RunState& state, const Options& options,
                WatchedRemoval& watched, int i, int32_t FileAge, std::string_view date_text) {
  PruneOldFile(platform, state, options, watched, EntryDeletionName(state, i), date_text, FileAge);
}

struct OldFile {
  int index;
  int32_t age;
  bool counted;  // the look found that it would go
};

// What the delete would do with a listed file, as a look finds it.
enum class Look { kGoes, kYoung, kGone, kRefused };

// The delete of entry `i`, listed as `FileAge` days old, as a look asks it:
// judged by the time stamp under the claim, as the delete judges it.
Look WouldGo(Platform& platform, RunState& state, int i, int32_t FileAge) {
  AgeJudgement judged{std::string(state.MailListing.DateText(i).view()), FileAge};
  const Judging judging{platform, state, judged};
  try {
    const DeletionOutcome outcome =
        DeleteMailFile(platform, EntryDeletionName(state, i), JudgedRequest(judging, false));
    if (!outcome.there) return Look::kGone;
    return outcome.young ? Look::kYoung : Look::kGoes;
  } catch (const FatalStop& stop) {
    if (stop.ends_run) throw;
    return Look::kRefused;
  }
}

// The look of a capped run before its first delete: the old files that the
// pass is to take up, and how many of them would go. Each is looked at as
// its delete looks at it, judged by its time stamp then; one that the
// delete would refuse, or that is gone since the listing, or written since
// and young now, is taken up (the pass tells it, stops at it, or leaves it)
// but not counted, and the look ends there when the pass would.
std::vector<OldFile> LookBeforeDeleting(Platform& platform, RunState& state, const Options& options,
                                        int64_t& would_go) {
  std::vector<OldFile> plan;
  ForEachOldFile(platform, state, [&](int i, int32_t FileAge, std::string_view) {
    // A real run holds its directory before it counts: a preview's look,
    // or another program's lock, must not make a file pass for one that
    // cannot go, which the count would leave out.
    if (!options.dry_run && plan.empty()) HoldDirectory(platform, EntryDeletionName(state, i));
    const Look look = WouldGo(platform, state, i, FileAge);
    const bool goes = look == Look::kGoes;
    plan.push_back({i, FileAge, goes});
    if (goes) ++would_go;
    // The pass leaves a young file and goes on; it stops at a refused
    // file, and a real one at a file that is gone; a preview goes on past
    // that.
    return goes || look == Look::kYoung || options.keep_going ||
           (options.dry_run && look == Look::kGone);
  });
  return plan;
}

// The cap is named as it was given: "--max-delete=25%", or "/M 25%".
// Standard error and the log's block say the same.
std::string OverDeleteCapWords(const DeleteCap& cap, const std::string& given_as, int64_t would_go,
                               int32_t found, int64_t allowed) {
  std::string words = std::to_string(would_go) + " of " + std::to_string(found) +
                      " mail files would be deleted, more than " + given_as +
                      std::to_string(cap.value);
  words += cap.percent ? "% allows (" + std::to_string(allowed) + ")" : " allows";
  return words + "; nothing deleted";
}

// Why a file that the cap's count found refused, and that could go now,
// stays.
constexpr std::string_view kPastTheCap =
    "not removed, it could not go when the run counted what the cap allows, and the run deletes "
    "no more; left for the next run";

}  // namespace

// A percentage of those found is rounded up to a whole file, so that a
// directory of a few files may still lose its oldest one; what the cap is
// for, every file of a store going at once, it refuses all the same.
int64_t DeleteCapFiles(const DeleteCap& cap, int32_t found) {
  return cap.percent ? (cap.value * found + 99) / 100 : cap.value;
}

void ForEachListedAge(Platform& platform, RunState& state,
                      const std::function<void(int i, std::optional<int32_t> age)>& visit) {
  Today today;
  AgesByDate ages;
  for (int i = 1; i <= state.FoundCount; ++i) visit(i, ages.Of(platform, state, today, i).age);
}

void FinishHeldFiles(Platform& platform, RunState& state) {
  std::vector<HeldFile> finished;
  if (const Status status = platform.FinishHeldFiles(finished); !status.ok()) {
    RaiseRunStop(Service::kHoldingPlace, status, std::string(kHoldingPlaceName));
  }
  const std::string place(kHoldingPlaceName);
  for (const HeldFile& file : finished) {
    const std::string name = EscapeControls(file.name);
    const std::string held = place + "/" + EscapeControls(file.held);
    switch (file.fate) {
      case HeldFate::kRemoved:
      case HeldFate::kStillOpen:
        break;
      case HeldFate::kPutBack:
        // Its log line said it went; it is back, as written after.
        platform.ErrorWrite("tidewell: " + name +
                            ": written after a run removed it, and put back under its name\n");
        break;
      case HeldFate::kNameTaken: {
        std::string line = "tidewell: " + name;
        line += ": written after a run removed it, but a new file has its name; kept as ";
        line += held;
        line += "\n";
        platform.ErrorWrite(line);
        ++state.LeftCount;
        break;
      }
      case HeldFate::kOpenedAsRemoved:
        TellOpenedWhileRemoved(platform, state, held);
        break;
      case HeldFate::kNotHeld:
        platform.ErrorWrite("tidewell: " + held + ": no file a run moved aside; left alone\n");
        ++state.LeftCount;
        break;
      case HeldFate::kFailed:
        platform.ErrorWrite("tidewell: " + held + ": cannot be finished (" + file.words + ")\n");
        ++state.LeftCount;
        break;
    }
  }
}

void PruneMailFiles(Platform& platform, RunState& state, const Options& options) {
  const UncheckedRemovalsNote note(platform, state);
  WatchedRemoval watched(platform, state);
  if (!options.max_delete) {
    ForEachOldFile(platform, state, [&](int i, int32_t FileAge, std::string_view date_text) {
      PruneEntry(platform, state, options, watched, i, FileAge, date_text);
      return true;
    });
    return;
  }
  // Decided first, deleted after: a clock set ahead, or a retention typed
  // too short, shows as more files to go than the cap allows, and then none
  // goes.
  int64_t would_go = 0;
  const std::vector<OldFile> plan = LookBeforeDeleting(platform, state, options, would_go);
  const int64_t allowed = DeleteCapFiles(*options.max_delete, state.FoundCount);
  if (would_go > allowed) {
    const std::string held = OverDeleteCapWords(*options.max_delete, options.max_delete_as,
                                                would_go, state.FoundCount, allowed);
    platform.ErrorWrite("tidewell: " + held + "\n");
    if (Stop stop = state.log.WriteHeld(held)) throw *stop;
    state.OverDeleteCap = true;
    return;
  }
  // The counted files still to come keep their room under the cap.
  int64_t counted_left = would_go;
  for (const OldFile& file : plan) {
    if (file.counted) --counted_left;
    // Each delete decides again on what it finds: a file that the look found
    // refused and that could go now goes only within the room the counted
    // ones leave, and is left for the next run past it, told, so that the
    // run does not end as if nothing old were left.
    if (!file.counted && state.DeletedCount + counted_left >= allowed &&
        WouldGo(platform, state, file.index, file.age) == Look::kGoes) {
      const std::string name = EntryDeletionName(state, file.index);
      platform.ErrorWrite("tidewell: " + EscapeControls(name) + ": " + std::string(kPastTheCap) +
                          "\n");
      ++state.LeftCount;
      if (Stop stop = state.log.WriteLeft(
              name, state.MailListing.DateText(static_cast<size_t>(file.index)).view(), file.age,
              kPastTheCap)) {
        throw *stop;
      }
      continue;
    }
    PruneEntry(platform, state, options, watched, file.index, file.age,
               state.MailListing.DateText(static_cast<size_t>(file.index)));
  }
}

}  // namespace tidewell
