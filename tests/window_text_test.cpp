// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/screen.hpp"
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/video/primitives.hpp>
#include <vantwin/windows/windows.hpp>

using namespace vantwin::windows;
using testing_support::attr_at;
using testing_support::char_at;

namespace {

// Checks colour attributes and the text calls that write into the top window, by reading cells
// back from the emulated screen. The fixture opens one window and then covers the page with dots,
// so a test finds what a call wrote by looking for cells that are no longer dots. Calls that must
// write nothing are checked through the adapter's retrace count, which rises as cells are written.
TEST(Fnattr, Values) {
  struct Case {
    std::int16_t fg, bg, attr;
  } cases[] = {{15, 6, 111}, {7, 1, 23}, {15, 0, 15}, {16, 1, 144}, {31, 7, 255}, {7, 9, 151}, {-1, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(FNATTR(c.fg, c.bg), c.attr) << c.fg << "," << c.bg;
}

// The cells of row `row` that hold something other than the test's backdrop.
std::vector<int> written_columns(int row) {
  std::vector<int> cols;
  for (int c = 1; c <= 80; ++c)
    if (char_at(row, c) != '.') cols.push_back(c);
  return cols;
}

std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// A top window at row 5, column 10, 8 high, 30 wide, attribute 30, over a
// screen of dots, drawn with a no-border style so only the text shows.
class WindowText : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::fresh_machine();
    OPENWIN(5, 10, 8, 30, 30, 0, 0, 0);
    // The fill comes after OPENWIN, so the window's own blanks are dots too and cannot be taken
    // for text.
    vantwin::video::QFILL(1, 1, 25, 80, '.', 7);
  }
};

TEST_F(WindowText, CaptionPlacements) {
  // clang-format off
  struct Case {
    // Modes 1 to 3 write on the top border and 4 to 6 on the bottom one: left from column 10 + 2 =
    // 12, centred, or right ending at 10 + 30 - 3 = 37. Nothing is clipped: 27 characters in mode
    // 3 start at 11, and 30 in mode 2 start at 9, left of the window.
    std::int16_t mode;
    int length, row;
    std::vector<int> columns;
  } cases[] = {
      {1, 3, 5, range(12, 14)},  {3, 3, 5, range(35, 37)}, {4, 3, 12, range(12, 14)},
      {6, 3, 12, range(35, 37)}, {2, 4, 5, range(22, 25)}, {5, 5, 12, range(22, 26)},
      {1, 26, 5, range(12, 37)}, {3, 26, 5, range(12, 37)}, {3, 27, 5, range(11, 37)},
      {0, 3, 5, {}},             {7, 3, 5, {}},              {2, 30, 5, range(9, 38)},
  };
  // clang-format on
  for (const Case& c : cases) {
    vantwin::video::QFILL(1, 1, 25, 80, '.', 7);
    WINPRINT(c.mode, std::string(static_cast<std::size_t>(c.length), 'C'));
    EXPECT_EQ(written_columns(c.row), c.columns) << "mode " << c.mode << " length " << c.length;
    for (int col : c.columns) EXPECT_EQ(attr_at(c.row, col), 30);
  }
}

TEST_F(WindowText, CentredLines) {
  WINCENTER(1, "ABCD");
  EXPECT_EQ(written_columns(6), range(23, 26));
  // An odd cell left over goes to the left here: ABC has 14 window columns before it and 13 after,
  // where the five-character caption has 12 and 13.
  WINCENTER(2, "ABC");
  EXPECT_EQ(written_columns(7), range(24, 26));
  WINCENTER(0, "T");
  EXPECT_EQ(written_columns(5), range(25, 25));
  EXPECT_EQ(attr_at(5, 25), 30);
}

TEST_F(WindowText, PositionedText) {
  WINPRINTAT(1, 1, "A");
  EXPECT_EQ(written_columns(6), range(11, 11));
  WINPRINTAT(0, 0, "B");
  EXPECT_EQ(char_at(5, 10), 'B');
  WINPRINTAT(2, 1, std::string(40, 'L'));
  // The window ends at column 39, but 40 characters from column 11 run on to 50 in its attribute.
  EXPECT_EQ(written_columns(7), range(11, 50));
  EXPECT_EQ(attr_at(7, 50), 30);
}

TEST_F(WindowText, ClearBlanksTheInteriorOnly) {
  WINPRINT(1, "CAPTION");
  CLEARWIN();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const bool interior = r >= 6 && r <= 11 && c >= 11 && c <= 38;
      if (interior) {
        ASSERT_EQ(char_at(r, c), ' ');
        // Attribute 30 proves that the clear wrote the cell, as the backdrop left 7.
        ASSERT_EQ(attr_at(r, c), 30);
      } else {
        ASSERT_NE(char_at(r, c), ' ') << r << "," << c;
      }
    }
  EXPECT_EQ(char_at(5, 12), 'C');
}

TEST_F(WindowText, EmptyTextWritesNothing) {
  const auto retraces = vantwin::platform::adapter().retraces();
  for (std::int16_t mode = 1; mode <= 6; ++mode) WINPRINT(mode, "");
  WINPRINTAT(1, 1, "");
  WINCENTER(1, "");
  EXPECT_EQ(vantwin::platform::adapter().retraces(), retraces);
}

TEST(WindowTextNoWindow, DoesNothing) {
  testing_support::fresh_machine();
  WINPRINT(1, "X");
  CLEARWIN();
  WINPRINTAT(1, 1, "X");
  WINCENTER(1, "X");
  EXPECT_EQ(vantwin::platform::adapter().retraces(), 0u);

  OPENWIN(5, 5, 2, 2, 7, 1, 0, 0);  // no interior
  const auto retraces = vantwin::platform::adapter().retraces();
  CLEARWIN();
  EXPECT_EQ(vantwin::platform::adapter().retraces(), retraces);
}

TEST(WindowTextColours, UseTheWindowsAttributeNotTheConsoles) {
  testing_support::fresh_machine();
  vantwin::platform::console().set_foreground(14);
  OPENWIN(2, 2, 5, 20, 0x4E, 1, 0, 0);
  WINPRINTAT(1, 1, "Z");
  // Row 3, column 3 is the window's corner at 2, 2 plus the offset 1, 1.
  EXPECT_EQ(attr_at(3, 3), 0x4E);
}

}  // namespace
