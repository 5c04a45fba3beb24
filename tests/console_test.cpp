// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "tests/screen.hpp"
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/runtime/console.hpp>

using testing_support::attr_at;
using testing_support::char_at;
using testing_support::screen_text;

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  // The console of a machine of the test's own.
  vantwin::platform::Console& console = (testing_support::fresh_machine(), vantwin::platform::console());
};

TEST_F(ConsoleTest, StartsLightGreyOnBlackAndClearsInItsColours) {
  EXPECT_EQ(console.attribute(), 7);
  console.set_foreground(7);
  console.set_background(1);
  console.set_border(1);
  console.locate(10, 10);
  console.clear();
  EXPECT_EQ(console.row(), 1);
  EXPECT_EQ(console.column(), 1);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(char_at(r, c), ' ');
      ASSERT_EQ(attr_at(r, c), 23);
    }
  EXPECT_EQ(vantwin::platform::adapter().retraces(), 0u);  // console output does not wait for retraces
}

TEST_F(ConsoleTest, SettingOneColourKeepsTheOthers) {
  console.set_background(1);
  console.set_border(1);
  console.set_foreground(15);
  EXPECT_EQ(console.attribute(), 0x1F);
}

TEST_F(ConsoleTest, LinesAndTheFitRule) {
  console.print("", true);
  console.print("    ORBANDEL  93.02.15", true);
  EXPECT_EQ(screen_text(2, 1, 1, 22), "    ORBANDEL  93.02.15");
  EXPECT_EQ(console.row(), 3);
  EXPECT_EQ(console.column(), 1);

  console.locate(5, 75);
  console.print("TOOLONG", false);  // does not fit in columns 75-80: next line
  EXPECT_EQ(screen_text(6, 1, 1, 7), "TOOLONG");
  console.locate(8, 75);
  console.print("FITS!!", false);  // exactly the rest of the line
  EXPECT_EQ(screen_text(8, 75, 1, 6), "FITS!!");
  EXPECT_EQ(console.row(), 9);
  EXPECT_EQ(console.column(), 1);
  console.locate(10, 5);
  console.print(std::string(90, 'w'), false);  // longer than a line: wraps where it stands
  EXPECT_EQ(char_at(10, 5), 'w');
  EXPECT_EQ(console.row(), 11);
  EXPECT_EQ(console.column(), 15);
}

TEST_F(ConsoleTest, TheLastRowScrollsUpWithABlankRowInCurrentColours) {
  console.set_background(1);
  console.clear();
  console.print("TOP", true);
  console.locate(25, 1);
  console.print("BOTTOM", true);
  EXPECT_EQ(screen_text(24, 1, 1, 6), "BOTTOM");
  EXPECT_EQ(screen_text(1, 1, 1, 3), "   ");
  EXPECT_EQ(screen_text(25, 1, 1, 6), "      ");
  EXPECT_EQ(attr_at(25, 1), 23);
  EXPECT_EQ(console.row(), 25);
}

TEST_F(ConsoleTest, CursorLeftCrossesIntoTheRowAbove) {
  console.locate(4, 1);
  console.cursor_left();
  EXPECT_EQ(console.row(), 3);
  EXPECT_EQ(console.column(), 80);
}

TEST_F(ConsoleTest, WritesIntoTheMonochromeBufferInModeSeven) {
  vantwin::platform::adapter().set_video_mode(7, 80);
  console.print("M", false);
  EXPECT_EQ(vantwin::platform::adapter().segment(vantwin::platform::mono_segment)[0], 'M');
  EXPECT_EQ(vantwin::platform::adapter().segment(vantwin::platform::colour_segment)[0], 0);
}

}  // namespace
