// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/screen.hpp"
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/video/primitives.hpp>

using namespace vantwin::video;
using testing_support::attr_at;
using testing_support::char_at;
using testing_support::screen_text;

namespace {

// Runs the text primitives on a simulated display adapter and reads the result back from its text
// memory, or from its counts of retraces and interrupt runs. Each test starts on a fresh machine,
// and tests with several cases make another between them so that earlier cells don't count. Rows
// and columns passed to the primitives start at 1, while the cell numbers in expectations start at
// 0 and run on through the rows: in 80 columns, row r and column c is cell (r - 1) * 80 + c - 1.
class Primitives : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::fresh_machine(); }
  // The current machine's, which a test may replace by a fresh one.
  static vantwin::platform::MemoryAdapter& adapter() { return vantwin::platform::adapter(); }
  std::span<std::uint8_t> colour() { return adapter().segment(vantwin::platform::colour_segment); }
  std::span<std::uint8_t> mono() { return adapter().segment(vantwin::platform::mono_segment); }
};

// A cell is two bytes, character then attribute, and counts as written when either is not zero.
// This relies on a fresh machine's memory being zero, and a cell filled with character 0 and
// attribute 0 goes unseen. The numbers come out in ascending order, so front() is the first cell
// written to.
std::vector<int> written_cells(std::span<const std::uint8_t> memory) {
  std::vector<int> cells;
  for (std::size_t i = 0; i < memory.size() / 2; ++i)
    if (memory[2 * i] != 0 || memory[2 * i + 1] != 0) cells.push_back(static_cast<int>(i));
  return cells;
}

TEST_F(Primitives, EmptyTextTouchesNothingAndAsksNothing) {
  adapter().set_video_mode(7, 80);
  QPRINT(1, 1, "", 7);
  QPRINTC(1, 1, 80, "", 7);
  EXPECT_EQ(adapter().retraces(), 0u);
  EXPECT_EQ(adapter().interrupt_runs(), 0u);
  EXPECT_TRUE(written_cells(colour()).empty());
  EXPECT_TRUE(written_cells(mono()).empty());
}

TEST_F(Primitives, TextRunsOnIntoTheNextRow) {
  // Column 78 is cell 77, so five characters take cells 77 to 81; cell 80 is already column 1 of
  // row 2.
  QPRINT(1, 78, "ABCDE", 0x1F);
  EXPECT_EQ(screen_text(1, 78, 1, 3), "ABC");
  EXPECT_EQ(screen_text(2, 1, 1, 2), "DE");
  EXPECT_EQ(written_cells(colour()), (std::vector<int>{77, 78, 79, 80, 81}));
  EXPECT_EQ(attr_at(2, 2), 0x1F);
}

TEST_F(Primitives, ControlBytesAreStoredAsGlyphsAndLowBytesOnly) {
  // 256 + 30 is 286, whose low byte is 30. Carriage return and bell land in memory as 13 and 7 and
  // move nothing.
  QPRINT(3, 1, "\r\a", 256 + 30);
  EXPECT_EQ(char_at(3, 1), 13);
  EXPECT_EQ(char_at(3, 2), 7);
  EXPECT_EQ(attr_at(3, 1), 30);
  QFILL(4, 1, 1, 1, 256 + 65, 256 + 30);
  EXPECT_EQ(char_at(4, 1), 65);
  EXPECT_EQ(attr_at(4, 1), 30);
}

TEST_F(Primitives, CentredTextPlacement) {
  // The expected cells follow from a centre of (left + right) mod 256, halved and rounded down,
  // less half the length, also rounded down. For 1, 80 and length 11 that is 40 - 5 = column 35,
  // cell 34.
  struct Case {
    std::int16_t left, right;
    int length, row, first_cell;
  } cases[] = {
      {1, 80, 10, 1, 34},    // columns 35-44
      {1, 80, 11, 1, 34},    // columns 35-45
      {1, 80, 1, 1, 39},     // column 40
      {257, 80, 10, 1, 34},  // only the low byte of a column counts
      {1, 80, 80, 2, 79},    // start column 0: last cell of row 1
      {200, 100, 2, 1, 20},  // (200 + 100) mod 256 = 44: centre column 22
  };
  for (const Case& c : cases) {
    testing_support::fresh_machine();
    QPRINTC(static_cast<std::int16_t>(c.row), c.left, c.right, std::string(static_cast<std::size_t>(c.length), 'x'), 7);
    const auto cells = written_cells(colour());
    // Fatal on a mismatch, since front() below needs at least one cell.
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.length)) << c.left << "," << c.right << " len " << c.length;
    EXPECT_EQ(cells.front(), c.first_cell) << c.left << "," << c.right << " len " << c.length;
  }
}

TEST_F(Primitives, RectanglesCrossRowEndsLinearly) {
  QFILL(1, 79, 2, 4, 'A', 7);
  EXPECT_EQ(written_cells(colour()), (std::vector<int>{78, 79, 80, 81, 158, 159, 160, 161}));
  // Nine words for eight cells: the last keeps its -1 only if the save stops at the rectangle's
  // size.
  std::array<std::int16_t, 9> block{};
  block.fill(-1);
  QSAVE(1, 79, 2, 4, std::span(block).first(8));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[static_cast<std::size_t>(i)], 'A' + 7 * 256);
  EXPECT_EQ(block[8], -1);
}

TEST_F(Primitives, SingleCellFill) {
  QFILL(10, 10, 1, 1, '#', 7);
  EXPECT_EQ(written_cells(colour()), std::vector<int>{9 * 80 + 9});
}

TEST_F(Primitives, AttributeKeepsCharacters) {
  QFILL(5, 5, 3, 3, 65, 7);
  QATTR(5, 5, 3, 3, 0x4E);
  for (int r = 5; r < 8; ++r)
    for (int c = 5; c < 8; ++c) {
      EXPECT_EQ(char_at(r, c), 65);
      EXPECT_EQ(attr_at(r, c), 0x4E);
    }
  EXPECT_EQ(written_cells(colour()).size(), 9u);
}

TEST_F(Primitives, SaveLayoutAndWordValues) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      QFILL(static_cast<std::int16_t>(2 + r), static_cast<std::int16_t>(3 + c), 1, 1,
            static_cast<std::int16_t>('a' + r * 4 + c), static_cast<std::int16_t>(r == 2 ? 143 : 7));
  std::array<std::int16_t, 13> block{};
  block[12] = 4242;
  QSAVE(2, 3, 3, 4, block);
  EXPECT_EQ(block[0], 'a' + 7 * 256);
  EXPECT_EQ(block[4], 'e' + 7 * 256);  // first cell of the second row
  // 105 + 143 * 256 is 36713, too large for a signed 16-bit word, so it reads back as -28823. An
  // attribute of 128 or more always makes the word negative.
  EXPECT_EQ(block[8], 'i' + 143 * 256 - 65536);
  EXPECT_EQ(block[12], 4242);

  std::array<std::int16_t, 1> one{};
  QFILL(1, 1, 1, 1, 32, 7);
  QSAVE(1, 1, 1, 1, one);
  EXPECT_EQ(one[0], 1824);
}

TEST_F(Primitives, SaveDrawRestoreRoundTripsAndMoves) {
  testing_support::scramble_screen(7);
  const auto before = testing_support::page();
  std::array<std::int16_t, 60> block{};
  // Twelve columns from 70 reach column 81, so each row's last cell is column 1 of the row below.
  QSAVE(4, 70, 5, 12, block);  // crosses the row end
  QFILL(4, 70, 5, 12, '*', 0x70);
  QREST(4, 70, 5, 12, block);
  EXPECT_EQ(testing_support::page(), before);
  // A second restore from the same block checks that the first left its words intact.
  QREST(4, 70, 5, 12, block);
  EXPECT_EQ(testing_support::page(), before);

  const std::string picture = screen_text(4, 1, 2, 3);
  std::array<std::int16_t, 6> small{};
  QSAVE(4, 1, 2, 3, small);
  QREST(20, 30, 2, 3, small);
  EXPECT_EQ(screen_text(20, 30, 2, 3), picture);
}

TEST_F(Primitives, RestoreInAnotherShapeLaysWordsOutRowByRow) {
  QPRINT(1, 1, "ABCDEF", 7);
  std::array<std::int16_t, 6> block{};
  QSAVE(1, 1, 1, 6, block);
  // The block carries no shape of its own: words 0 to 2 go to row 10 and words 3 to 5 to row 11.
  QREST(10, 1, 2, 3, block);
  EXPECT_EQ(screen_text(10, 1, 2, 3), "ABC\nDEF");
}

TEST_F(Primitives, OneRetraceWaitPerCellAndOneRunPerTextOrRow) {
  QPRINT(1, 1, "HELLO", 7);
  EXPECT_EQ(adapter().retraces(), 5u);
  EXPECT_EQ(adapter().interrupt_runs(), 1u);
  // The counts are running totals. Twelve cells in three rows add 12 retraces to 5 and 3 runs to
  // 1; the save, restore and attribute calls below then add 36 and 9.
  QFILL(1, 1, 3, 4, ' ', 7);
  EXPECT_EQ(adapter().retraces(), 17u);
  EXPECT_EQ(adapter().interrupt_runs(), 4u);
  std::array<std::int16_t, 12> block{};
  QSAVE(1, 1, 3, 4, block);
  QREST(1, 1, 3, 4, block);
  QATTR(1, 1, 3, 4, 7);
  EXPECT_EQ(adapter().retraces(), 53u);
  EXPECT_EQ(adapter().interrupt_runs(), 13u);
  // Each run let the interrupts go again: the next is a run of its own.
  QPRINT(1, 1, "X", 7);
  EXPECT_EQ(adapter().interrupt_runs(), 14u);
}

TEST_F(Primitives, ModeSelectsBufferAndPortColumnsSelectRowLength) {
  adapter().set_video_mode(7, 80);
  QPRINT(1, 1, "M", 7);
  EXPECT_EQ(mono()[0], 'M');
  EXPECT_TRUE(written_cells(colour()).empty());

  for (std::int16_t mode : {0, 4, 13, 19}) {  // text and graphics modes alike
    testing_support::fresh_machine();
    adapter().set_video_mode(mode, 80);
    QPRINT(1, 1, "C", 7);
    EXPECT_EQ(colour()[0], 'C') << mode;
    EXPECT_TRUE(written_cells(mono()).empty()) << mode;
  }

  testing_support::fresh_machine();
  adapter().set_video_mode(1, 40);
  // With 40 columns, row 2 starts at cell 40, but the fill's second row lies 80 cells further on,
  // at 120.
  QFILL(2, 1, 2, 1, 'X', 7);
  EXPECT_EQ(written_cells(colour()), (std::vector<int>{40, 120}));
}

// Calls outside the caller's limits: cells outside text memory and block words
// past the block's end are skipped; the rest of the call still happens.
TEST_F(Primitives, OutOfRangeCallsStayInsideMemoryAndBlock) {
  QPRINT(1, -1, "ABCD", 7);  // cells -2 .. 1
  EXPECT_EQ(written_cells(colour()), (std::vector<int>{0, 1}));
  EXPECT_EQ(colour()[0], 'C');

  testing_support::fresh_machine();
  // Colour memory holds 8192 cells. Row 102, column 79 is cell 101 * 80 + 78 = 8158, and the
  // second row would start at 8238.
  QFILL(102, 79, 2, 4, 'Z', 7);  // the second row lies past the end of colour memory
  QPRINT(103, 31, "ABCD", 7);    // the last two cells of colour memory, then nothing
  EXPECT_EQ(written_cells(colour()), (std::vector<int>{8158, 8159, 8160, 8161, 8190, 8191}));

  testing_support::fresh_machine();
  QFILL(0, 1, 0, 5, 'Z', 7);
  QFILL(1, 1, 5, -1, 'Z', 7);
  QFILL(-32768, -32768, 32767, 32767, 'Z', 7);
  QPRINT(32767, 32767, "far", 7);
  EXPECT_TRUE(written_cells(colour()).size() <= 8192u);

  testing_support::fresh_machine();
  QPRINT(1, 1, "AB", 7);
  QPRINT(2, 1, "CD", 7);
  std::vector<std::int16_t> block(5, -7);
  // The view ends before the vector does, so block[3] shows whether the save wrote past the three
  // words it was given.
  std::span<std::int16_t> view = std::span(block).first(3);
  QSAVE(1, 1, 2, 2, view);  // four cells, three words
  EXPECT_EQ(block[3], -7);
  QPRINT(6, 1, "qr", 7);
  QPRINT(7, 1, "st", 7);
  QREST(6, 1, 2, 2, std::span<const std::int16_t>(view));
  EXPECT_EQ(screen_text(6, 1, 2, 2), "AB\nCt");  // the fourth cell's word is past the block
}

}  // namespace
