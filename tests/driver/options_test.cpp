/*
 * Feeds lists of words to ParseOptions and compares the flags, the unknown option and the command
 * tail it returns with a row of expected values. No platform or run state is involved: a row is
 * parsed, its words are printed as the failure label, and the fields are compared. The rows settle
 * which words are options and which are left for the tail, wherever they stand.
 */
#include <gtest/gtest.h>

#include "driver/options.h"

namespace tidewell {
namespace {

TEST(ParseOptions, OptionsAnywhereAndTheOtherWordsAsTheCommandTail) {
  // A leading minus does not make an option by itself: -7, -.5, -&H1E and a lone - go to the tail,
  // while -E5 is unknown. Short options may be joined, but -nx leaves dry_run false because x is
  // unknown.
  static const struct {
    std::vector<std::string> words;
    bool help, version, dry_run;
    const char* unknown;
    const char* tail;
  } kCases[] = {
      {{}, false, false, false, "", ""},
      {{"45"}, false, false, false, "", "45"},
      {{"45", "days"}, false, false, false, "", "45 days"},
      {{"-7"}, false, false, false, "", "-7"},
      {{"-.5"}, false, false, false, "", "-.5"},
      {{"-&H1E"}, false, false, false, "", "-&H1E"},
      {{"-"}, false, false, false, "", "-"},
      {{"-h"}, true, false, false, "", ""},
      {{"--help"}, true, false, false, "", ""},
      {{"--version"}, false, true, false, "", ""},
      {{"-V"}, false, true, false, "", ""},
      {{"--dry-run", "7"}, false, false, true, "", "7"},
      {{"-n", "14"}, false, false, true, "", "14"},
      // After the number as well as before it.
      {{"14", "--dry-run"}, false, false, true, "", "14"},
      {{"14", "-n"}, false, false, true, "", "14"},
      {{"45", "-n", "days"}, false, false, true, "", "45 days"},
      {{"7", "--help"}, true, false, false, "", "7"},
      {{"-nV"}, false, true, true, "", ""},
      {{"--bogus", "7"}, false, false, false, "--bogus", "7"},
      {{"7", "-x"}, false, false, false, "-x", "7"},
      {{"-nx"}, false, false, false, "-nx", ""},
      {{"-E5"}, false, false, false, "-E5", ""},
      {{"--dry"}, false, false, true, "", ""},
      {{"--", "--help"}, false, false, false, "", "--help"},
      {{"-n", "--", "-n", "7"}, false, false, true, "", "-n 7"},
      {{"  45"}, false, false, false, "", "  45"},
  };
  for (const auto& c : kCases) {
    const Options options = ParseOptions(c.words);
    const std::string what = ::testing::PrintToString(c.words);
    EXPECT_EQ(options.help, c.help) << what;
    EXPECT_EQ(options.version, c.version) << what;
    EXPECT_EQ(options.dry_run, c.dry_run) << what;
    EXPECT_EQ(options.unknown, c.unknown) << what;
    EXPECT_EQ(options.tail, c.tail) << what;
  }
}

}  // namespace
}  // namespace tidewell
