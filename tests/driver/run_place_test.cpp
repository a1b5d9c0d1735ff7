// -C over the fake platform: every directory entered before anything is
// shown or touched, and one that cannot be entered leaves everything as it
// was.
#include <gtest/gtest.h>

#include "driver/run_driver.h"
#include "fake_platform.h"

namespace tidewell {
namespace {

TEST(RunDirectory, EveryDirectoryIsEnteredBeforeAnythingElse) {
  FakePlatform platform;
  platform.arguments = {"-C", "/srv", "7", "--directory=brix/mail"};
  platform.AddFile("MAIL1.DAT", 2026, 9, 23);
  EXPECT_EQ(RunDriver(platform), 0);
  EXPECT_EQ(platform.entered, (std::vector<std::string>{"/srv", "brix/mail"}));
  EXPECT_EQ(platform.removed, std::vector<std::string>{"MAIL1.DAT"});
}

TEST(RunDirectory, ADirectoryThatCannotBeEnteredLeavesEverythingAsItWas) {
  FakePlatform platform;
  platform.arguments = {"-C", "/srv", "-C", "nope", "-C", "later"};
  platform.enter_errors["nope"] = DosError::kPathNotFound;
  platform.AddFile("MAIL1.DAT", 2026, 9, 23);
  // Not even the key wait of a person at the console.
  platform.stdout_redirected = false;
  platform.stdin_redirected = false;
  EXPECT_EQ(RunDriver(platform), 1);
  EXPECT_EQ(platform.errors, "tidewell: nope: cannot enter (No such file or directory)\n");
  EXPECT_EQ(platform.console, "");
  EXPECT_EQ(platform.keys_waited, 0);
  EXPECT_EQ(platform.entered, std::vector<std::string>{"/srv"});
  EXPECT_EQ(platform.directory.size(), 1u);
}

}  // namespace
}  // namespace tidewell
