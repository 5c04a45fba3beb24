// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include <vantwin/platform/terminal/encoder.hpp>

using vantwin::platform::Encoder;
using vantwin::platform::Multiplexer;
using vantwin::platform::Page;

namespace {

const vantwin::platform::TerminalCaps xterm = vantwin::platform::caps_for("xterm-256color", nullptr, Multiplexer::none);

// The bytes chosen for characteristic changes on xterm-256color, pinned so
// that a regression in size shows here rather than only in the benchmark.
class EncoderBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < vantwin::platform::page_cells; ++i) {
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
  Encoder encoder{xterm, {}};
  Page page;
};

TEST_F(EncoderBytes, FirstPresentSettlesThePenAndClearsToTheCommonestBackground) {
  Encoder fresh(xterm, {});
  std::string out;
  fresh.update(page, out);
  EXPECT_EQ(out, "\x1b(B\x1b[0;44m\x1b[H\x1b[J\x1b[?25l");
}

TEST_F(EncoderBytes, OneCell) {
  set(5, 10, 'A', 0x1F);
  EXPECT_EQ(send(), "\x1b[5;10H\x1b[97mA");
  set(5, 11, 'B', 0x1F);
  EXPECT_EQ(send(), "B");  // the cursor and the pen are where they were left
}

TEST_F(EncoderBytes, ARunOfASingleByteGlyphIsOneGlyphAndARepeat) {
  for (int c = 21; c <= 60; ++c) set(10, c, '-', 0x6F);
  EXPECT_EQ(send(), "\x1b[10;21H\x1b[97;43m-\x1b[39b");
}

TEST_F(EncoderBytes, AMultibyteGlyphIsNeverRepeated) {
  for (int c = 21; c <= 60; ++c) set(10, c, 205, 0x6F);
  std::string run;
  for (int c = 21; c <= 60; ++c) run += "\xe2\x95\x90";
  EXPECT_EQ(send(), "\x1b[10;21H\x1b[97;43m" + run);
}

TEST_F(EncoderBytes, AColourChangeOnly) {
  for (int c = 21; c <= 60; ++c) set(10, c, '-', 0x6F);
  send();
  for (int c = 21; c <= 60; ++c) set(10, c, '-', 0x4E);
  EXPECT_EQ(send(), "\x1b[21G\x1b[93;41m-\x1b[39b");
}

TEST_F(EncoderBytes, AFullClear) {
  set(3, 3, 'x', 0x1F);
  send();
  for (std::size_t i = 0; i < vantwin::platform::page_cells; ++i) page.cells[2 * i + 1] = 0x07, page.cells[2 * i] = ' ';
  EXPECT_EQ(send(), "\x1b[40m\x1b[H\x1b[J");
}

TEST_F(EncoderBytes, ShortGapsAreRewrittenNotJumped) {
  set(7, 10, 'a', 0x17);
  set(7, 12, 'b', 0x17);
  EXPECT_EQ(send(), "\x1b[7;10H\x1b[37ma b");
}

TEST_F(EncoderBytes, ABlankTailOfARowIsErased) {
  for (int c = 1; c <= 80; ++c) set(12, c, 'z', 0x17);
  send();
  for (int c = 30; c <= 80; ++c) set(12, c, ' ', 0x17);
  EXPECT_EQ(send(), "\x1b[30G\x1b[K");
}

// An erase leaves the cursor where the next row's run begins.
TEST_F(EncoderBytes, BlankRowsOneAboveTheOtherAreErasedWithoutMoves) {
  for (int r = 13; r <= 16; ++r)
    for (int c = 28; c <= 49; ++c) set(r, c, ' ', 0x6F);
  EXPECT_EQ(send(), "\x1b[13;28H\x1b[43m\x1b[22X\n\x1b[22X\n\x1b[22X\n\x1b[22X");
}

TEST_F(EncoderBytes, TheCursorIsShownWhereTheConsoleHasIt) {
  page.cursor_visible = true;
  page.cursor_row = 20;
  page.cursor_column = 40;
  EXPECT_EQ(send(), "\x1b[20;40H\x1b[?12l\x1b[?25h");
  set(20, 40, '1', 0x1F);
  page.cursor_column = 41;
  EXPECT_EQ(send(), "\x1b[97m1");  // the echo moves the cursor by itself
}

TEST_F(EncoderBytes, BigUpdatesAreSynchronized) {
  for (int r = 1; r <= 10; ++r)
    for (int c = 1; c <= 80; c += 2) set(r, c, static_cast<std::uint8_t>('a' + r), 0x1E);
  const std::string out = send();
  EXPECT_EQ(out.substr(0, 8), "\x1b[?2026h");
  EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l");
}

// Blink and bold end only with the reset, which takes the colours with it;
// the reset's character-set part goes once.
TEST_F(EncoderBytes, BlinkEndsWithTheResetAndTheColoursAgain) {
  set(3, 3, 'x', 0x9F);
  EXPECT_EQ(send(), "\x1b[3;3H\x1b[5;97mx");
  set(3, 4, 'y', 0x1F);
  EXPECT_EQ(send(), "\x1b[0;97;44my");
}

// What a terminal is first sent for a page with one glyph, in the corner.
std::string first_update(const char* term, const char* colorterm, std::uint8_t ch, std::uint8_t attr) {
  const auto caps = vantwin::platform::caps_for(term, colorterm, Multiplexer::none);
  Encoder encoder(caps, {});
  Page page;
  page.cells[0] = ch;
  page.cells[1] = attr;
  std::string out;
  encoder.update(page, out);
  return out;
}

// 24-bit colours never share an SGR with the reset (mlterm drops them).
TEST(EncoderColours, TruecolourApartFromTheReset) {
  const std::string out = first_update("xterm-256color", "truecolor", 'A', 0x1F);
  EXPECT_NE(out.find("\x1b[38;2;255;255;255;48;2;0;0;170mA"), std::string::npos) << out;
  for (const char* together : {"[0;38;2", "[0;48;2", ";0;38;2", ";0;48;2"})
    EXPECT_EQ(out.find(together), std::string::npos) << out;
}

// Eight colours: the bright ones are the dark ones in bold.
TEST(EncoderColours, BrightIsBoldOnEightColours) {
  const std::string out = first_update("xterm", nullptr, 'A', 0x1F);
  EXPECT_NE(out.find("\x1b[1;37;44mA"), std::string::npos) << out;
}

}  // namespace
