/*
 * Checks which TZ values CheckTimeZone accepts and what it reports when it refuses one. The
 * fixture builds a small zone directory on disk, and the tests pass its paths in place of the
 * system's own. One test covers values that name a zone or spell one out; the other covers an
 * unset or bare-colon TZ, where the default zone file decides.
 */
#include "platform/posix/posix_time_zone.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "e2e/scratch_dir.h"

namespace tidewell {
namespace {

// A zone directory of the test's own: a zone file, one that is none, and
// an empty one.
class TimeZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Magic and version, padded with zero bytes to the 44 of a TZif header. Bad is longer than
    // that and fails by its content, while Short starts correctly and fails by its length.
    std::string zone = "TZif2";
    zone.resize(44, '\0');
    dir_.Write("Good", zone);
    ASSERT_EQ(mkdir(dir_.At("Area").c_str(), 0755), 0);
    dir_.Write("Area/Town", zone);
    dir_.Write("Bad", "not a zone at all, but long enough to hold a header's bytes");
    dir_.Write("Empty", "");
    dir_.Write("Short", "TZif2");
  }
  testing::ScratchDir dir_;
};

TEST_F(TimeZoneTest, TheZoneTheCLibraryWouldTake) {
  // AEST-10 needs no file because it gives a name and an offset. AEST lacks the offset and <+1>-10
  // has a name under three characters, so both are looked up as files and missed.
  static const struct {
    const char* tz;     // nullptr: unset
    const char* fault;  // nullptr: none
  } kCases[] = {
      {"", nullptr},  // UTC, as asked
      {"Good", nullptr},
      {":Good", nullptr},
      {"Area/Town", nullptr},
      {"AEST-10", nullptr},
      {"<+10>-10", nullptr},
      {"EST5EDT,M3.2.0,M11.1.0", nullptr},
      {"UTC0", nullptr},
      {"UTC", nullptr},
      {"Missing", "No such file or directory"},
      {"Area/Twon", "No such file or directory"},
      {":Area/Twon", "No such file or directory"},
      {"Area", "not a time zone file"},  // a directory
      {"Bad", "not a time zone file"},
      {"Empty", "not a time zone file"},
      {"Short", "not a time zone file"},
      {"AE", "No such file or directory"},
      {"AEST", "No such file or directory"},
      {"<+1>-10", "No such file or directory"},
      {"/nowhere/Good", "No such file or directory"},
  };
  for (const auto& c : kCases) {
    const std::optional<TimeZoneFault> fault = CheckTimeZone(c.tz, dir_.path().c_str(), "/none");
    if (c.fault == nullptr) {
      EXPECT_FALSE(fault.has_value()) << c.tz << ": " << (fault ? fault->reason : "");
    } else {
      ASSERT_TRUE(fault.has_value()) << c.tz;
      // The zone comes back as it was given, leading colon included.
      EXPECT_EQ(fault->zone, c.tz);
      EXPECT_EQ(fault->reason, c.fault) << c.tz;
    }
  }
  // A path of its own is no name under the zone directory.
  EXPECT_FALSE(CheckTimeZone(dir_.At("Good").c_str(), "/nowhere", "/none"));
}

TEST_F(TimeZoneTest, WithoutTzTheSystemsOwnZone) {
  static const struct {
    const char* tz;
    const char* default_file;
    bool fault;
  } kCases[] = {
      // clang-format off
      {nullptr, "Good", false},
      {nullptr, "Missing", false},  // no zone of the system's: UTC, as meant
      {nullptr, "Bad", true},
      {":", "Good", false},
      {":", "Missing", false},
      {":", "Bad", true},
      // clang-format on
  };
  for (const auto& c : kCases) {
    const std::string file = dir_.At(c.default_file);
    const std::optional<TimeZoneFault> fault = CheckTimeZone(c.tz, nullptr, file.c_str());
    EXPECT_EQ(fault.has_value(), c.fault) << (c.tz ? c.tz : "unset") << ", " << c.default_file;
    if (fault) {
      // The fault names the default file, since TZ itself names no zone here.
      EXPECT_EQ(fault->zone, file);
    }
  }
}

}  // namespace
}  // namespace tidewell
