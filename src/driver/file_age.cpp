#include "driver/file_age.h"

#include "search/dos_search.h"
#include "text/clock_text.h"

namespace tidewell {
namespace {

// The clock is read for every entry, so a run past midnight ages the later
// ones against the new day; today's text is made and converted again only
// then.
void ReadToday(Clock& clock, Today& today) {
  const ClockReading now = clock.Now();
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
AgeOfDate AgeAgainstToday(const Today& today, std::string_view date_text) {
  // Today first, then the file, into one day number: a file date that does
  // not convert leaves today's there.
  AgeOfDate aged{std::nullopt, today.number, today.status};
  const bool today_known = today.status >= 0;
  DateTextToDayNumber(date_text, aged.day_number, aged.status);

  // A file dated after today is younger than any retention: a clock that
  // was set back must not take every mail file with it. The dates are
  // compared as dates, which still holds where day numbers end (2069).
  const std::optional<int32_t> file_order = DateTextOrder(date_text);
  if (file_order && *file_order > today.order) return aged;
  // DOS dates end on 31 December 2107, and a file dated later is listed
  // on that day: it may be of any day after it, and so is never older than
  // a clock past it.
  if (file_order == kLastDosDateOrder && today.order > kLastDosDateOrder) return aged;
  // A clock past the last day number cannot age anything.
  aged.age = today_known ? int32_t{today.number} - aged.day_number : 0;
  return aged;
}

// The date text that the listing would show for the entry now.
std::string DateTextNow(const DirectoryEntry& entry) {
  return std::string(ListingDateText(DosDateWord(entry.modified)).view());
}

}  // namespace

AgeOfDate FileAgeOf(Clock& clock, Today& today, std::string_view date_text) {
  ReadToday(clock, today);
  return AgeAgainstToday(today, date_text);
}

const AgesByDate::Aged& AgesByDate::AgeOfSlot(Clock& clock, const ListingTable& listing, int i) {
  ReadToday(clock, today_);
  const uint16_t word = listing.found(static_cast<size_t>(i)).date_word();
  Slot& slot = slots_[(word ^ (word >> 8)) % slots_.size()];
  if (slot.days != today_.days || slot.date_word != word) {
    slot.days = today_.days;
    slot.date_word = word;
    slot.aged.date_text = listing.DateText(static_cast<size_t>(i));
    slot.aged.age = AgeAgainstToday(today_, slot.aged.date_text);
  }
  return slot.aged;
}

void ForEachListedAge(Clock& clock, const RunState& state,
                      const std::function<void(int i, std::optional<int32_t> age)>& visit) {
  AgesByDate ages;
  for (int i = 1; i <= state.FoundCount(); ++i) {
    visit(i, ages.AgeOfSlot(clock, state.MailListing, i).age.age);
  }
}

bool AgeJudgement::StillOld(const DirectoryEntry& entry) {
  std::string now_text = DateTextNow(entry);
  if (now_text == date_text_) return true;
  // A listed date that names no day (which only a table made by hand
  // holds) has no time stamp to be compared with: its judgement stands.
  DayNumber listed_day = 0;
  int16_t listed_status = 0;
  DateTextToDayNumber(date_text_, listed_day, listed_status);
  if (listed_status < 0) return true;
  Today today;
  const std::optional<int32_t> age = FileAgeOf(clock_, today, now_text).age;
  if (!age || *age < 0 || *age < retention_days_) return false;
  date_text_ = std::move(now_text);
  age_ = *age;
  return true;
}

}  // namespace tidewell
