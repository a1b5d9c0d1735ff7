// A mail file's age in days against today: the clock read for each file,
// today's date converted again only when the day changes, the ages of the
// dates already seen kept by date, and a listed file judged again by the
// time stamp its delete reads.
#ifndef TIDEWELL_DRIVER_FILE_AGE_H_
#define TIDEWELL_DRIVER_FILE_AGE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/day_numbers.h"
#include "driver/run_state.h"
#include "listing/mail_listing.h"
#include "platform/platform.h"

namespace tidewell {

/// Today's date, its text, and what the conversion of that text gave;
/// before the first reading, what the conversion of no text gives. `days`
/// counts the days read, so that what was worked out against one is known
/// as such.
struct Today {
  int year = 0, month = 0, day = 0;
  std::string text;
  DayNumber number = 0;
  int16_t status = kStatusWrongLength;
  int32_t order = 0;
  uint32_t days = 0;
};

/// What working out the age of a file's date came to: the age in days, or
/// nothing for a file dated after today; and the day number and status of
/// the date's conversion. A date that does not convert leaves today's day
/// number, and its file is 0 days old.
struct AgeOfDate {
  std::optional<int32_t> age;
  DayNumber day_number = 0;
  int16_t status = 0;
};

/// The age of a file dated `date_text` against today, the clock read first
/// (a run past midnight ages the later files against the new day).
AgeOfDate FileAgeOf(Clock& clock, Today& today, std::string_view date_text);

/// The ages of the dates already seen, by the listing's date word: a
/// directory's mail falls on a few hundred dates, and every file of one
/// date is as old as the others until the day changes.
class AgesByDate {
 public:
  struct Aged {
    ListingEntry date_text;
    AgeOfDate age;
  };

  /// FileAgeOf for slot `i` of `listing`, with its date text; the clock is
  /// read once.
  const Aged& AgeOfSlot(Clock& clock, const ListingTable& listing, int i);

 private:
  struct Slot {
    uint32_t days = 0;  // none read yet: never today's
    uint16_t date_word = 0;
    Aged aged;
  };
  Today today_;
  std::vector<Slot> slots_ = std::vector<Slot>(256);
};

/// Each listed entry, 1 to FoundCount, with its age in days as the pass
/// works it out against today, by the listing alone; nothing for a file
/// dated after today.
void ForEachListedAge(Clock& clock, const RunState& state,
                      const std::function<void(int i, std::optional<int32_t> age)>& visit);

/// Each listed file old enough to go, in listing order, with its entry's
/// index, its age and its date text; `visit` returns false to end the walk.
template <typename Visit>
void ForEachOldFile(Clock& clock, const RunState& state, Visit visit) {
  const int32_t entry_count = state.FoundCount();
  AgesByDate ages;
  for (int i = 1; i <= entry_count; ++i) {
    const AgesByDate::Aged& aged = ages.AgeOfSlot(clock, state.MailListing, i);
    const std::optional<int32_t> FileAge = aged.age.age;
    if (!FileAge || *FileAge < 0 || *FileAge < state.RetentionDays) continue;
    if (!visit(i, *FileAge, aged.date_text.view())) return;
  }
}

/// What decides a listed file's age at its delete: the listing's date and
/// age until the claim has read the file's time stamp, then that. The
/// delete and the cap's look ask it the one question, StillOld.
class AgeJudgement {
 public:
  AgeJudgement(Clock& clock, int32_t retention_days, std::string_view date_text, int32_t age)
      : clock_(clock), retention_days_(retention_days), date_text_(date_text), age_(age) {}

  /// Whether the file is still old enough by the time stamp its claim read
  /// (`entry`); what decided is then date_text() and age().
  bool StillOld(const DirectoryEntry& entry);

  const std::string& date_text() const { return date_text_; }
  int32_t age() const { return age_; }

 private:
  Clock& clock_;
  int32_t retention_days_;
  std::string date_text_;
  int32_t age_;
};

}  // namespace tidewell

#endif  // TIDEWELL_DRIVER_FILE_AGE_H_
