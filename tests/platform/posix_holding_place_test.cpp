// The held name of a removed mail file: its own name, the time stamp and
// the size it had, read back by the next run, which takes no other name
// for a held one.
#include "platform/posix/posix_holding_place.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(HeldNames, TheNameTimeStampAndSizeReadBack) {
  static const struct {
    const char* name;
    long long seconds;
    long nanoseconds;
    int64_t size;
    const char* held;
  } kCases[] = {
      {"MAIL12.DAT", 1733054400, 0, 512, "MAIL12.DAT~1733054400.000000000~512"},
      {"MAIL1.DAT", 1733054400, 123456789, 0, "MAIL1.DAT~1733054400.123456789~0"},
      {"MAIL~1.DAT", 5, 7, 9, "MAIL~1.DAT~5.000000007~9"},          // a tilde in the name itself
      {"MAIL3.DAT", -86400, 0, 1, "MAIL3.DAT~-86400.000000000~1"},  // before 1970
  };
  for (const auto& c : kCases) {
    const HeldStamp stamp{{static_cast<time_t>(c.seconds), c.nanoseconds}, c.size};
    EXPECT_EQ(HeldName(c.name, stamp), c.held) << c.name;
    const std::optional<HeldNameParts> parts = ParseHeldName(c.held);
    ASSERT_TRUE(parts) << c.held;
    EXPECT_EQ(parts->name, c.name) << c.held;
    EXPECT_EQ(parts->stamp.modified.tv_sec, c.seconds) << c.held;
    EXPECT_EQ(parts->stamp.modified.tv_nsec, c.nanoseconds) << c.held;
    EXPECT_EQ(parts->stamp.size, c.size) << c.held;
  }
}

TEST(HeldNames, ANameNoRunMadeIsNone) {
  for (const char* held :
       {"notes.txt", "MAIL1.DAT", "~1.000000000~1", "MAIL1.DAT~", "MAIL1.DAT~1.000000000",
        "MAIL1.DAT~1.000000000~", "MAIL1.DAT~1~5", "MAIL1.DAT~1.0~5", "MAIL1.DAT~x.000000000~5",
        "MAIL1.DAT~1.00000000x~5", "MAIL1.DAT~.000000000~5", "MAIL1.DAT~-.000000000~5",
        "MAIL1.DAT~1.0000000000~5", "MAIL1.DAT~1234567890123456789.000000000~5",
        "MAIL1.DAT~1.000000000~-5", "MAIL1.DAT~1.000000000~5k"}) {
    EXPECT_FALSE(ParseHeldName(held)) << held;
  }
}

}  // namespace
}  // namespace tidewell
