// A file's age as the pass works it out: against today, read for every
// entry, by the listed date, through the ages kept by date, and at the
// edges of the day numbers and of the DOS dates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/file_age.h"
#include "expected_log.h"
#include "pruning_fixture.h"

namespace tidewell {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;
using testing::PruningTest;

TEST_F(PruningTest, RetentionZeroTakesTodayButNeverTheFuture) {
  AddAged("MAIL0.DAT", 0);
  AddAged("MAILF.DAT", -1);
  ASSERT_EQ(Prune(0), 0);
  EXPECT_EQ(platform_.removed, std::vector<std::string>{"MAIL0.DAT"});
}

TEST_F(PruningTest, ADateThatDoesNotConvertHasAgeZero) {
  AddAged("MAIL1.DAT", 400);
  // Date words that no clock gives: 0, and 30 February 1995.
  FindRecord record;
  for (const auto& [name, date_word] :
       {std::pair{"MAIL7.DAT", uint16_t{0}},
        std::pair{"MAIL8.DAT", uint16_t{(15 << 9) | (2 << 5) | 30}}}) {
    FoundEntry found(name);
    found.FillRecord(record);
    record.bytes[FindRecord::kDateOffset] = static_cast<uint8_t>(date_word & 0xFF);
    record.bytes[FindRecord::kDateOffset + 1] = static_cast<uint8_t>(date_word >> 8);
    state_.MailListing.Append(FoundEntry::OfRecord(record));
  }
  ASSERT_EQ(state_.MailListing[1], "MAIL7   .DAT       0  00-00-80  00:00");
  ASSERT_EQ(state_.MailListing[2], "MAIL8   .DAT       0  02-30-95  00:00");
  platform_.AddFile("MAIL7.DAT", 1980, 1, 1);
  platform_.AddFile("MAIL8.DAT", 1980, 1, 1);
  state_.RetentionDays = 0;
  ASSERT_FALSE(state_.Log.Open(platform_, directory_));
  EXPECT_FALSE(PruneMailFiles(platform_, console_, state_, options_));
  EXPECT_EQ(Log(), expected::KilledLine("MAIL7.DAT", "00-00-80", 0) +
                       expected::KilledLine("MAIL8.DAT", "02-30-95", 0));
}

TEST_F(PruningTest, AgesFromTheLastCenturyAndTheClockReadPerEntry) {
  platform_.AddFile("MAIL12.DAT", 1995, 3, 7);
  platform_.AddFile("MAIL13.DAT", 1999, 12, 31);
  ASSERT_EQ(Prune(30), 0);
  // 7 March 1995 to 22 December 2026, and 31 December 1999 to it.
  EXPECT_EQ(Log(), expected::KilledLine("MAIL12.DAT", "03-07-95", 11613) +
                       expected::KilledLine("MAIL13.DAT", "12-31-99", 9853));
  EXPECT_EQ(platform_.now_calls, 2);
}

// A run that passes midnight ages the entries after it against the new
// day; a date that does not convert then still comes out 0 days old.
TEST(PruningPass, ARunPastMidnightAgesTheLaterEntriesAgainstTheNewDay) {
  class MidnightPlatform : public FakePlatform {
   public:
    ClockReading Now() override {
      ++now_calls;
      return now_calls == 1 ? ClockReading{{2026, 12, 22, 23, 59, 59}, 99}
                            : ClockReading{{2026, 12, 23, 0, 0, 1}, 0};
    }
  } platform;
  platform.AddFile("MAIL1.DAT", 2026, 12, 21);
  platform.AddFile("MAIL2.DAT", 2026, 12, 21);
  platform.AddFile("MAIL3.DAT", 2026, 12, 21).entry.modified.month = 0;  // 00-21-2026
  RunState state;
  state.RetentionDays = 2;
  int32_t found_count = 0;
  ListMailFiles(platform, state.MailListing, found_count, "MAIL*.DAT");
  NameReading directory;
  ASSERT_FALSE(state.Log.Open(platform, directory));
  Console console(platform, platform.Conventions());
  EXPECT_FALSE(PruneMailFiles(platform, console, state, Options{}));
  EXPECT_EQ(platform.removed, std::vector<std::string>{"MAIL2.DAT"});
  // 23 December 2026, which the date that does not convert leaves.
  Today today;
  const AgeOfDate aged = FileAgeOf(platform, today, "00-21-2026");
  EXPECT_EQ(aged.day_number, 17158);
  EXPECT_EQ(aged.age, 0);
}

TEST_F(PruningTest, AClockPastTheLastDayNumberAgesNothing) {
  platform_.clock = ClockReading{{2070, 1, 1, 12, 0, 0}, 0};
  platform_.AddFile("MAIL12.DAT", 1995, 3, 7);
  ASSERT_EQ(Prune(1), 0);
  EXPECT_TRUE(platform_.removed.empty());
  EXPECT_EQ(Log(), "");
}

TEST_F(PruningTest, PastTheLastDayNumberTheFutureStillStays) {
  static const struct {
    ClockReading clock;
    int file_year, file_month, file_day;
    bool goes;  // with a retention of 0
  } kCases[] = {
      {{{2026, 12, 22, 12, 0, 0}, 0}, 2069, 9, 18, false},
      {{{2026, 12, 22, 12, 0, 0}, 0}, 2107, 12, 31, false},
      {{{2070, 6, 1, 12, 0, 0}, 0}, 2071, 1, 1, false},
      {{{2070, 6, 1, 12, 0, 0}, 0}, 2070, 6, 2, false},
      {{{2070, 6, 1, 12, 0, 0}, 0}, 2070, 6, 1, true},
      {{{2070, 6, 1, 12, 0, 0}, 0}, 2070, 1, 1, true},
      {{{2070, 6, 1, 12, 0, 0}, 0}, 1995, 3, 7, true},
      // DOS dates end with 2107: a later one is listed as 12-31-2107, and
      // is taken as after it, on a clock past it too.
      {{{2026, 12, 22, 12, 0, 0}, 0}, 2150, 1, 1, false},
      {{{2107, 6, 1, 12, 0, 0}, 0}, 2150, 1, 1, false},
      {{{2110, 6, 1, 12, 0, 0}, 0}, 2150, 1, 1, false},
      {{{2110, 6, 1, 12, 0, 0}, 0}, 2107, 12, 31, false},
      {{{2110, 6, 1, 12, 0, 0}, 0}, 2107, 12, 30, true},
  };
  for (const auto& c : kCases) {
    platform_ = FakePlatform{};
    state_ = RunState{};
    platform_.clock = c.clock;
    platform_.AddFile("MAIL1.DAT", c.file_year, c.file_month, c.file_day);
    ASSERT_EQ(Prune(0), 0);
    EXPECT_EQ(platform_.removed.size(), c.goes ? 1u : 0u)
        << c.file_year << "-" << c.file_month << "-" << c.file_day << " on " << c.clock.year << "-"
        << c.clock.month << "-" << c.clock.day;
  }
}

// Files of one date share its age, worked out once; a directory of many
// dates (more than the pass keeps at once, so that some take each other's
// place) still ages every file by its own date, young ones among them.
TEST_F(PruningTest, EveryFileAgedByItsOwnDateAmongManyDates) {
  std::string expected;
  for (int k = 0; k < 900; ++k) {
    const int age = k % 450;  // two files of each date, 450 dates
    char name[16];
    std::snprintf(name, sizeof name, "MAIL%04d.DAT", k);
    AddAged(name, age);
  }
  ASSERT_EQ(Prune(30), 0);
  for (int k = 0; k < 900; ++k) {
    const int age = k % 450;
    if (age < 30) continue;
    const year_month_day dated{
        sys_days(
            year_month_day{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{22}}) -
        days(age)};
    char name[16];
    std::snprintf(name, sizeof name, "MAIL%04d.DAT", k);
    char date[16];
    std::snprintf(date, sizeof date, "%02u-%02u-%04d", unsigned(dated.month()),
                  unsigned(dated.day()), int(dated.year()));
    expected += expected::KilledLine(name, date, age);
  }
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(platform_.removed.size(), 840u);
}

}  // namespace
}  // namespace tidewell
