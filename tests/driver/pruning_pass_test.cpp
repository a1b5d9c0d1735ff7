#include <gtest/gtest.h>

#include "driver/pruning_pass.h"
#include "driver/run_log.h"
#include "expected_log.h"
#include "fake_platform.h"
#include "listing/mail_listing.h"
#include "pruning_fixture.h"
#include "text/console.h"
#include "text/fatal_stop.h"

namespace tidewell {
namespace {

using testing::PruningTest;

// The limit itself counts as old enough: with a retention of 30, the ages 30 and 31 go and 29
// stays. The future file would be 40 days old if the sign of its age were lost.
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

TEST_F(PruningTest, DeletionNamesKeepTheListedCase) {
  AddAged("mail8.dat", 40);
  AddAged("MAIL1234.DAT", 40);
  AddAged("MAIL.DAT", 40);
  ASSERT_EQ(Prune(30), 0);
  // The order is that of the names, not of their adding, and capitals come before small letters.
  // The pattern MAIL*.DAT also finds the name in small letters.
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
    // The preview fails too, since its line goes through the same append, but no file was removed
    // and standard error stays empty.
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
    state_.Log.CollectLines();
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
    if (c.dry_run) state_.Log.CollectLines();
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
    // A late opener is told and counted but is no failure: the run still returns 0 and both
    // deletion lines are logged.
    ASSERT_EQ(Prune(30), 0) << c.what;
    EXPECT_EQ(platform_.removed, (std::vector<std::string>{"MAIL1.DAT", "MAIL2.DAT"})) << c.what;
    EXPECT_EQ(platform_.errors, c.errors) << c.what;
    EXPECT_EQ(state_.OpenedWhileRemovedCount, *c.late == '\0' ? 0 : 1) << c.what;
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

}  // namespace
}  // namespace tidewell
