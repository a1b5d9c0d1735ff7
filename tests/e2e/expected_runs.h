// What a run of the real binary is expected to leave: the screen of a
// normal run, and log blocks with their clock lines masked, since those hold
// the moment of the run.
#ifndef TIDEWELL_TESTS_E2E_EXPECTED_RUNS_H_
#define TIDEWELL_TESTS_E2E_EXPECTED_RUNS_H_

#include <regex>
#include <string>

#include "e2e/scratch_dir.h"
#include "expected_log.h"
#include "expected_texts.h"

namespace tidewell::testing {

/// The six screen lines of a normal run that found `found` mail files.
inline std::string Screen(int found) {
  return expected::kBanner + "Analyzing Mail Files : " + std::to_string(found) + " \r\nFinis\r\n";
}

/// The log with the date and time of its clock lines replaced by <clock>.
inline std::string MaskClock(const std::string& log) {
  static const std::regex kClock(
      R"((\* TideWell (Runtime|Endtime) : )\d\d-\d\d-\d\d\d\d @ \d\d:\d\d:\d\d\r\n)");
  return std::regex_replace(log, kClock, "$1<clock>\r\n");
}

/// What MaskClock leaves of a clock line's date and time.
inline const std::string kMaskedClock = "<clock>";

/// The header and retention lines of a run, clock masked.
inline std::string BlockStart(const std::string& retention) {
  return expected::BlockStart(kMaskedClock, retention);
}

/// One whole block of a run that deleted `deleted` of `found` files, clock
/// masked.
inline std::string Block(const std::string& retention, const std::string& deletions, int deleted,
                         int found) {
  return expected::LogBlock(kMaskedClock, retention, deletions, expected::TotalLine(deleted, found),
                            kMaskedClock);
}

/// The line of a file dated at noon `days_ago` days ago that the run left,
/// and why.
inline std::string Left(const std::string& name, int days_ago, const std::string& why) {
  return expected::LeftLine(name, ListedDate(NoonDaysAgo(days_ago)), days_ago, why);
}

/// The deletion line of a file dated at noon `days_ago` days ago.
inline std::string Killed(const std::string& name, int days_ago) {
  return expected::KilledLine(name, ListedDate(NoonDaysAgo(days_ago)), days_ago);
}

}  // namespace tidewell::testing

#endif  // TIDEWELL_TESTS_E2E_EXPECTED_RUNS_H_
