// The pruning pass's fixture, shared by the tests of the pass and of a
// file's age: a fake directory whose clock says 22 December 2026 and whose
// files are dated a chosen number of days before it, listed, logged and
// pruned as a run does.
#ifndef TIDEWELL_TESTS_DRIVER_PRUNING_FIXTURE_H_
#define TIDEWELL_TESTS_DRIVER_PRUNING_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "driver/pruning_pass.h"
#include "driver/run_log.h"
#include "fake_platform.h"
#include "listing/mail_listing.h"
#include "text/console.h"
#include "text/fatal_stop.h"

namespace tidewell::testing {

class PruningTest : public ::testing::Test {
 protected:
  FakePlatform::File& AddAged(const std::string& name, int age,
                              EntryKind kind = EntryKind::kRegular) {
    using std::chrono::year_month_day;
    const year_month_day today{std::chrono::year{platform_.clock.year},
                               std::chrono::month(platform_.clock.month),
                               std::chrono::day(platform_.clock.day)};
    const year_month_day dated{std::chrono::sys_days(today) - std::chrono::days(age)};
    return platform_.AddFile(name, int(dated.year()), int(unsigned(dated.month())),
                             int(unsigned(dated.day())), kind);
  }

  // Lists, opens the log and prunes; returns the failure it stopped with,
  // or 0.
  int Prune(int32_t retention) {
    state_.RetentionDays = retention;
    List();
    Stop stop = state_.Log.Open(platform_, directory_);
    if (!stop) stop = PruneMailFiles(platform_, console_, state_, options_);
    if (!stop) stop = state_.Log.CloseAtRunEnd();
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

}  // namespace tidewell::testing

#endif  // TIDEWELL_TESTS_DRIVER_PRUNING_FIXTURE_H_
