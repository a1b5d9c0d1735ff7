#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "driver/pruning_pass.h"
#include "driver/run_log.h"
#include "expected_log.h"
#include "fake_platform.h"
#include "listing/mail_listing.h"
#include "text/console.h"
#include "text/fatal_stop.h"

namespace tidewell {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// A fake directory whose clock says 22 December 2026 and whose files are
// dated a chosen number of days before it.
class PruningTest : public ::testing::Test {
 protected:
  FakePlatform::File& AddAged(const std::string& name, int age,
                              EntryKind kind = EntryKind::kRegular) {
    const year_month_day today{std::chrono::year{platform_.clock.year},
                               std::chrono::month(platform_.clock.month),
                               std::chrono::day(platform_.clock.day)};
    const year_month_day dated{sys_days(today) - days(age)};
    return platform_.AddFile(name, int(dated.year()), int(unsigned(dated.month())),
                             int(unsigned(dated.day())), kind);
  }

  // Lists, opens the log and prunes; returns the failure it stopped with,
  // or 0.
  int Prune(int32_t retention) {
    state_.RetentionDays = retention;
    List();
    Stop stop = state_.log.Open(platform_, directory_);
    if (!stop) stop = PruneMailFiles(platform_, console_, state_, options_);
    if (!stop) stop = state_.log.CloseAtRunEnd();
    return stop ? stop->failure : 0;
  }

  void List() {
    int32_t found_count = 0;
    ListMailFiles(platform_, state_.MailListing, found_count, "MAIL*.DAT");
  }

  std::string Log() const { return platform_.Content("TideWell.Log"); }

  FakePlatform platform_;
  Console console_{platform_, platform_.Conventions()};
  RunState state_;
  Options options_;
  NameReading directory_;
};

TEST_F(PruningTest, AtLeastAsOldAsTheRetentionGoes) {
  AddAged("MAIL29.DAT", 29);
  AddAged("MAIL30.DAT", 30);
  AddAged("MAIL31.DAT", 31);
  AddAged("MAIL0.DAT", 0);
  AddAged("MAILF.DAT", -40);  // dated after today
  ASSERT_EQ(Prune(30), 0);
  EXPECT_EQ(platform_.removed, (std::vector<std::string>{"MAIL30.DAT", "MAIL31.DAT"}));
  EXPECT_EQ(state_.DeletedCount, 2);
  EXPECT_EQ(Log(), expected::KilledLine("MAIL30.DAT", "11-22-2026", 30) +
                       expected::KilledLine("MAIL31.DAT", "11-21-2026", 31));
}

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
  ASSERT_FALSE(state_.log.Open(platform_, directory_));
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
  ASSERT_FALSE(state.log.Open(platform, directory));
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

TEST_F(PruningTest, DeletionNamesKeepTheListedCase) {
  AddAged("mail8.dat", 40);
  AddAged("MAIL1234.DAT", 40);
  AddAged("MAIL.DAT", 40);
  ASSERT_EQ(Prune(30), 0);
  EXPECT_EQ(platform_.removed, (std::vector<std::string>{"MAIL.DAT", "MAIL1234.DAT", "mail8.dat"}));
  EXPECT_EQ(Log(), expected::KilledLine("MAIL.DAT", "11-12-2026", 40) +
                       expected::KilledLine("MAIL1234.DAT", "11-12-2026", 40) +
                       expected::KilledLine("mail8.dat", "11-12-2026", 40));
}

TEST_F(PruningTest, AFileRemovedWithoutItsLineIsToldOnStandardError) {
  // Appends: 1 the first deletion line, 2 the second.
  static const struct {
    const char* what;
    int failing_append;
    DosError error;
    bool dry_run;
    const char* errors;
  } kCases[] = {
      {"disk full at the first line", 1, DosError::kDiskFull, false,
       "tidewell: MAIL1.DAT: removed, but its line could not be written to the log\n"},
      {"refused at the second line", 2, DosError::kAccessDenied, false,
       "tidewell: MAIL2.DAT: removed, but its line could not be written to the log\n"},
      {"a preview removes nothing", 1, DosError::kDiskFull, true, ""},
  };
  for (const auto& c : kCases) {
    platform_ = FakePlatform{};
    state_ = RunState{};
    AddAged("MAIL1.DAT", 40);
    AddAged("MAIL2.DAT", 40);
    options_.dry_run = c.dry_run;
    platform_.Fail(FakePlatform::Call::kAppend, c.failing_append, c.error);
    EXPECT_NE(Prune(30), 0) << c.what;
    EXPECT_EQ(platform_.errors, c.errors) << c.what;
  }
}

TEST_F(PruningTest, APreviewShowsANameAsStandardErrorDoes) {
  static const struct {
    bool eight_bit_controls;
    const char* gone_line;
    const char* would_line;
  } kCases[] = {
      {true, "MAIL\\233.DAT is no longer there\r\n", "Would delete MAIL\\202.DAT, 40 days old\r\n"},
      {false, "MAIL\x9B.DAT is no longer there\r\n", "Would delete MAIL\x82.DAT, 40 days old\r\n"},
  };
  for (const auto& c : kCases) {
    platform_ = FakePlatform{};
    state_ = RunState{};
    platform_.eight_bit_controls = c.eight_bit_controls;
    AddAged("MAIL\x82.DAT", 40);
    AddAged("MAIL\x9B.DAT", 40);
    List();
    platform_.directory.erase("MAIL\x9B.DAT");
    state_.RetentionDays = 30;
    options_.dry_run = true;
    state_.log.CollectLines();
    EXPECT_FALSE(PruneMailFiles(platform_, console_, state_, options_));
    EXPECT_NE(platform_.console.find(c.gone_line), std::string::npos) << platform_.console;
    EXPECT_NE(platform_.console.find(c.would_line), std::string::npos) << platform_.console;
  }
}

// The lines a pass adds to the screen: -v shows each deletion line as the
// log has it, a name's control bytes escaped as standard error escapes
// them (9Bh, a terminal's CSI, in a locale that is not UTF-8); a preview
// says "Would delete" with the age in days, "1 day", "0 days", and never
// shows a deletion line, -v or not, least of all for a file it would not
// delete.
TEST_F(PruningTest, TheScreenLinesOfAPass) {
  const struct {
    const char* what;
    const char* name;
    int age;
    int32_t retention;
    bool eight_bit_controls, verbose, dry_run;
    std::string screen;
  } kCases[] = {
      {"-v in the C locale", "MAIL\x9B.DAT", 40, 30, true, true, false,
       expected::KilledLine("MAIL\x9B.DAT", "11-12-2026", 40, "MAIL\\233.DAT")},
      {"-v in UTF-8", "MAIL\x9B.DAT", 40, 30, false, true, false,
       expected::KilledLine("MAIL\x9B.DAT", "11-12-2026", 40)},
      {"no -v", "MAIL\x9B.DAT", 40, 30, true, false, false, ""},
      {"-v -n", "MAIL\x9B.DAT", 40, 30, true, true, true,
       "Would delete MAIL\\233.DAT, 40 days old\r\n"},
      {"-v -n, a file too young", "MAIL1.DAT", 29, 30, true, true, true, ""},
      {"-v -n, a read-only file left", "MAIL1.DAT", 40, 30, true, true, true, ""},
      {"-n at age 0", "MAIL1.DAT", 0, 0, false, false, true,
       "Would delete MAIL1.DAT, 0 days old\r\n"},
      {"-n at age 1", "MAIL1.DAT", 1, 0, false, false, true,
       "Would delete MAIL1.DAT, 1 day old\r\n"},
      {"-n at age 2", "MAIL1.DAT", 2, 0, false, true, true,
       "Would delete MAIL1.DAT, 2 days old\r\n"},
  };
  for (const auto& c : kCases) {
    platform_ = FakePlatform{};
    state_ = RunState{};
    platform_.eight_bit_controls = c.eight_bit_controls;
    FakePlatform::File& file = AddAged(c.name, c.age);
    if (std::string(c.what).find("read-only") != std::string::npos) {
      file.entry.owner_writable = false;
    }
    options_ = Options{};
    options_.verbose = c.verbose;
    options_.dry_run = c.dry_run;
    options_.keep_going = true;
    if (c.dry_run) state_.log.CollectLines();
    EXPECT_EQ(Prune(c.retention), 0) << c.what;
    EXPECT_EQ(platform_.console, c.screen) << c.what;
  }
}

// A program that opens a removed file a moment after its unlink, while
// the claim still watches it: told once the claim is let go, before the
// next file is claimed (or at the pass's end), after the file's line.
TEST_F(PruningTest, AnOpenerOfARemovedFileAfterItsUnlinkIsToldLate) {
  static const struct {
    const char* what;
    const char* late;  // the file opened late
    std::string errors;
  } kCases[] = {
      {"the first file, let go before the second's claim", "MAIL1.DAT",
       "tidewell: MAIL1.DAT: removed as another program opened it; what that program writes "
       "to it is lost\n"},
      {"the last file, let go at the pass's end", "MAIL2.DAT",
       "tidewell: MAIL2.DAT: removed as another program opened it; what that program writes "
       "to it is lost\n"},
      {"none", "", ""},
  };
  for (const auto& c : kCases) {
    platform_ = FakePlatform();
    state_ = RunState();
    AddAged("MAIL1.DAT", 40);
    AddAged("MAIL2.DAT", 40);
    if (*c.late != '\0') platform_.opened_after_removal.insert(c.late);
    ASSERT_EQ(Prune(30), 0) << c.what;
    EXPECT_EQ(platform_.removed, (std::vector<std::string>{"MAIL1.DAT", "MAIL2.DAT"})) << c.what;
    EXPECT_EQ(platform_.errors, c.errors) << c.what;
    EXPECT_EQ(state_.opened_while_removed_count, *c.late == '\0' ? 0 : 1) << c.what;
    // MAIL1 let go after one claim (its own), MAIL2 after two.
    EXPECT_EQ(platform_.let_go, (std::vector<std::string>{"MAIL1.DAT", "MAIL2.DAT"})) << c.what;
    EXPECT_EQ(platform_.claims_at_let_go, (std::vector<int>{1, 2})) << c.what;
    EXPECT_EQ(platform_.claims_held, 0) << c.what;
    EXPECT_EQ(Log(), expected::KilledLine("MAIL1.DAT", "11-12-2026", 40) +
                         expected::KilledLine("MAIL2.DAT", "11-12-2026", 40))
        << c.what;
  }
}

// A signal that waits to end the run when a file's line is written: the
// file is let go, and a late opener told, while the signal still waits.
TEST_F(PruningTest, ASignalWaitingAtTheLineLetsTheRemovedFileGoFirst) {
  AddAged("MAIL1.DAT", 40);
  platform_.opened_after_removal.insert("MAIL1.DAT");
  platform_.signal_waiting = true;
  ASSERT_EQ(Prune(30), 0);
  EXPECT_EQ(platform_.signals_held_at_let_go, (std::vector<int>{1}));
  EXPECT_NE(platform_.errors.find("MAIL1.DAT: removed as another program opened it"),
            std::string::npos);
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

TEST(DeletionName, BaseBeforeItsFirstBlankAndTheListedExtension) {
  EXPECT_EQ(DeletionName("MAIL12  .DAT"), "MAIL12.DAT");
  EXPECT_EQ(DeletionName("MAIL    .DAT"), "MAIL.DAT");
  EXPECT_EQ(DeletionName("MAIL1234.DAT"), "MAIL1234.DAT");
  EXPECT_EQ(DeletionName("mail8   .dat"), "mail8.dat");
}

}  // namespace
}  // namespace tidewell
