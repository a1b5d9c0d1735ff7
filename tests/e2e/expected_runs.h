// What a run of the real binary is expected to leave: the screen of a
// normal run, and log blocks with their clock lines masked, since those hold
// the moment of the run.
#ifndef TIDEWELL_TESTS_E2E_EXPECTED_RUNS_H_
#define TIDEWELL_TESTS_E2E_EXPECTED_RUNS_H_

#include <regex>
#include <string>

#include "e2e/scratch_dir.h"
#include "expected_texts.h"

namespace tidewell::testing {

/// The six screen lines of a normal run that found `found` mail files.
inline std::string Screen(int found) {
  return expected::kBanner + "Analyzing Mail Files : " + std::to_string(found) +
         " \r\nFinis\r\n";
}

/// The log with the date and time of its clock lines replaced by <clock>.
inline std::string MaskClock(const std::string& log) {
  static const std::regex kClock(
      R"((\* TideWell (Runtime|Endtime) : )\d\d-\d\d-\d\d\d\d @ \d\d:\d\d:\d\d\r\n)");
  return std::regex_replace(log, kClock, "$1<clock>\r\n");
}

/// One whole block, clock masked.
inline std::string Block(const std::string& retention, const std::string& deletions,
                         const std::string& summary) {
  return "* TideWell Runtime : <clock>\r\n"
         "* Maximum Days Before Deletion : " +
         retention + "\r\n" + deletions + summary +
         "\r\n* TideWell Endtime : <clock>\r\n" + expected::kSeparatorLine;
}

/// The deletion line of a file dated at noon `days_ago` days ago.
inline std::string Killed(const std::string& name, int days_ago) {
  return "- Killed : " + name + std::string(13 - name.size(), ' ') +
         ListedDate(NoonDaysAgo(days_ago)) + "  " + std::to_string(days_ago) +
         " Days Old\r\n";
}

}  // namespace tidewell::testing

#endif  // TIDEWELL_TESTS_E2E_EXPECTED_RUNS_H_
