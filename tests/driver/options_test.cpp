#include <gtest/gtest.h>

#include "driver/options.h"

namespace tidewell {
namespace {

TEST(ParseOptions, OptionsFirstThenTheCommandTail) {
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
      {{"-h"}, true, false, false, "", ""},
      {{"--help"}, true, false, false, "", ""},
      {{"--version"}, false, true, false, "", ""},
      {{"--dry-run", "7"}, false, false, true, "", "7"},
      {{"--bogus", "7"}, false, false, false, "--bogus", "7"},
      {{"--", "--help"}, false, false, false, "", "--help"},
      // Only the start of the line holds options.
      {{"7", "--help"}, false, false, false, "", "7 --help"},
      {{"7", "-h"}, false, false, false, "", "7 -h"},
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
