#include "platform/terminal/encoder.hpp"

#include <gtest/gtest.h>

#include <string>

using platform::Encoder;
using platform::Page;

namespace {

// The bytes chosen for characteristic changes, pinned so that a regression
// in size shows here rather than only in the benchmark.
class EncoderBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < platform::page_cells; ++i) {
      page.cells[2 * i] = ' ';
      page.cells[2 * i + 1] = 0x17;
    }
    send();
  }
  void set(int row, int column, std::uint8_t ch, std::uint8_t attr) {
    const auto i = static_cast<std::size_t>(2 * ((row - 1) * 80 + column - 1));
    page.cells[i] = ch;
    page.cells[i + 1] = attr;
  }
  std::string send() {
    std::string out;
    encoder.update(page, out);
    return out;
  }
  Encoder encoder;
  Page page;
};

TEST_F(EncoderBytes, FirstPresentClearsToTheCommonestBackground) {
  Encoder fresh;
  std::string out;
  fresh.update(page, out);
  EXPECT_EQ(out, "\x1b[44m\x1b[2J\x1b[?25l");
}

TEST_F(EncoderBytes, OneCell) {
  set(5, 10, 'A', 0x1F);
  EXPECT_EQ(send(), "\x1b[5;10H\x1b[0;97;44mA");
  set(5, 11, 'B', 0x1F);
  EXPECT_EQ(send(), "B");  // the cursor and the pen are where they were left
}

TEST_F(EncoderBytes, ARunIsOneGlyphAndARepeat) {
  for (int c = 21; c <= 60; ++c) set(10, c, 205, 0x6F);
  EXPECT_EQ(send(), "\x1b[10;21H\x1b[0;97;43m\xe2\x95\x90\x1b[39b");
}

TEST_F(EncoderBytes, AColourChangeOnly) {
  for (int c = 21; c <= 60; ++c) set(10, c, 205, 0x6F);
  send();
  for (int c = 21; c <= 60; ++c) set(10, c, 205, 0x4E);
  EXPECT_EQ(send(), "\x1b[21G\x1b[93;41m\xe2\x95\x90\x1b[39b");
}

TEST_F(EncoderBytes, AFullClear) {
  set(3, 3, 'x', 0x1F);
  send();
  for (std::size_t i = 0; i < platform::page_cells; ++i) page.cells[2 * i + 1] = 0x07, page.cells[2 * i] = ' ';
  EXPECT_EQ(send(), "\x1b[40m\x1b[2J");
}

TEST_F(EncoderBytes, ShortGapsAreRewrittenNotJumped) {
  set(7, 10, 'a', 0x17);
  set(7, 12, 'b', 0x17);
  EXPECT_EQ(send(), "\x1b[7;10H\x1b[0;37;44ma b");
}

TEST_F(EncoderBytes, ABlankTailOfARowIsErased) {
  for (int c = 1; c <= 80; ++c) set(12, c, 'z', 0x17);
  send();
  for (int c = 30; c <= 80; ++c) set(12, c, ' ', 0x17);
  EXPECT_EQ(send(), "\x1b[30G\x1b[K");
}

TEST_F(EncoderBytes, TheCursorIsShownWhereTheConsoleHasIt) {
  page.cursor_visible = true;
  page.cursor_row = 20;
  page.cursor_column = 40;
  EXPECT_EQ(send(), "\x1b[20;40H\x1b[?25h");
  set(20, 40, '1', 0x1F);
  page.cursor_column = 41;
  EXPECT_EQ(send(), "\x1b[0;97;44m1");  // the echo moves the cursor by itself
}

TEST_F(EncoderBytes, BigUpdatesAreSynchronized) {
  for (int r = 1; r <= 10; ++r)
    for (int c = 1; c <= 80; c += 2) set(r, c, static_cast<std::uint8_t>('a' + r), 0x1E);
  const std::string out = send();
  EXPECT_EQ(out.substr(0, 8), "\x1b[?2026h");
  EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l");
}

}  // namespace
