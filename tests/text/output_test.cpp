#include <gtest/gtest.h>

#include "fake_platform.h"
#include "text/fatal_stop.h"
#include "text/output.h"

namespace tidewell {
namespace {

TEST(ConsoleOutput, NumbersInPrintFormAndLineEnds) {
  FakePlatform platform;
  ConsoleState console;
  Output(platform, console, {"Count:", int32_t{12}, "x"},
         LineEnd::kEnd);
  Output(platform, console, {"Next"}, LineEnd::kOpen);
  EXPECT_EQ(platform.console, "Count: 12 x\r\nNext");
  EXPECT_EQ(console.column, 5);
}

TEST(ConsoleOutput, AnItemThatDoesNotFitStartsANewLine) {
  FakePlatform platform;
  ConsoleState console;
  console.width = 10;
  Output(platform, console, {"12345678", "abc"},
         LineEnd::kOpen);
  // An item longer than the whole line is not broken before, at column 1.
  Output(platform, console, {}, LineEnd::kEnd);
  Output(platform, console, {"0123456789ABC"}, LineEnd::kEnd);
  EXPECT_EQ(platform.console, "12345678\r\nabc\r\n0123456789ABC\r\n");
}

TEST(ConsoleOutput, ColumnPlacementInsideTheWidthOnly) {
  FakePlatform platform;
  ConsoleState console;
  Output(platform, console, {"ab"}, LineEnd::kOpen);
  PlaceConsoleColumn(platform, console, 6);
  Output(platform, console, {"c"}, LineEnd::kEnd);
  EXPECT_EQ(platform.console, "ab   c\r\n");

  for (int column : {0, 81}) {
    try {
      PlaceConsoleColumn(platform, console, column);
      ADD_FAILURE() << column;
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.failure, kIllegalFunctionCall) << column;
    }
  }
}

}  // namespace
}  // namespace tidewell
