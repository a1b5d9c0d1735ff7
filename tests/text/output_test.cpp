#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "text/console.h"
#include "text/fatal_stop.h"
#include "text/output.h"

namespace tidewell {
namespace {

TEST(ConsoleOutput, NumbersInPrintFormAndLineEnds) {
  FakePlatform platform;
  ConsoleState console;
  Output(platform, console, {"Count:", int32_t{12}, "x"}, LineEnd::kEnd);
  Output(platform, console, {"Next"}, LineEnd::kOpen);
  EXPECT_EQ(platform.console, "Count: 12 x\r\nNext");
  EXPECT_EQ(console.column, 5);
}

TEST(ConsoleOutput, AnItemThatDoesNotFitStartsANewLine) {
  FakePlatform platform;
  ConsoleState console;
  console.width = 10;
  Output(platform, console, {"12345678", "abc"}, LineEnd::kOpen);
  // An item longer than the whole line is not broken before, at column 1.
  Output(platform, console, {}, LineEnd::kEnd);
  Output(platform, console, {"0123456789ABC"}, LineEnd::kEnd);
  EXPECT_EQ(platform.console, "12345678\r\nabc\r\n0123456789ABC\r\n");
}

// An item that fills the line to its last column leaves no room on it: the
// next one starts a line of its own, whether the line was filled by one
// item or by several.
TEST(ConsoleOutput, AnItemEndingAtTheLastColumnEndsItsLine) {
  static const struct {
    std::vector<std::string_view> items;
    const char* shown;
  } kCases[] = {
      {{"12345", "67890", "ab"}, "1234567890\r\nab"},
      {{"1234567890", "ab"}, "1234567890\r\nab"},
      {{"123456789", "0", "a", "b"}, "1234567890\r\nab"},
      {{"123456789", "ab"}, "123456789\r\nab"},
  };
  for (const auto& c : kCases) {
    FakePlatform platform;
    ConsoleState console;
    console.width = 10;
    for (std::string_view item : c.items) Output(platform, console, {item}, LineEnd::kOpen);
    EXPECT_EQ(platform.console, c.shown) << c.items.front() << " " << c.items.size();
  }
}

TEST(ConsoleOutput, ColumnPlacementInsideTheWidthOnly) {
  FakePlatform platform;
  Console console(platform, platform.Conventions());
  console.Say({"ab"}, LineEnd::kOpen);
  EXPECT_FALSE(console.PlaceColumn(6));
  console.Say({"c"});
  EXPECT_EQ(platform.console, "ab   c\r\n");

  for (int column : {0, 81}) {
    const Stop stop = console.PlaceColumn(column);
    ASSERT_TRUE(stop) << column;
    EXPECT_EQ(stop->failure, kIllegalFunctionCall) << column;
  }
}

}  // namespace
}  // namespace tidewell
