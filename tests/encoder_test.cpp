// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/literal_entries.hpp"
#include "tests/screen.hpp"
#include "tests/vterm_screen.hpp"
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/terminal/encoder.hpp>
#include <vantwin/platform/terminal/presenter.hpp>
#include <vantwin/video/primitives.hpp>
#include <vantwin/windows/windows.hpp>

namespace platform = vantwin::platform;
using platform::Encoder;
using platform::Page;
using platform::TerminalCaps;
using namespace testing_support::literal;

namespace {

const TerminalCaps xterm = caps_of(xterm_like());

void set(Page& page, int row, int column, std::uint8_t ch, std::uint8_t attr) {
  const auto i = static_cast<std::size_t>(2 * ((row - 1) * 80 + column - 1));
  page.cells[i] = ch;
  page.cells[i + 1] = attr;
}

Page filled(std::uint8_t ch, std::uint8_t attr) {
  Page page;
  for (std::size_t i = 0; i < platform::page_cells; ++i) {
    page.cells[2 * i] = ch;
    page.cells[2 * i + 1] = attr;
  }
  return page;
}

// ---- Bytes -----------------------------------------------------------------

// The bytes chosen for characteristic changes on an xterm-like entry
// (written out in the test), pinned so that a regression in size shows
// here rather than only in the benchmark.
class EncoderBytes : public ::testing::Test {
 protected:
  void SetUp() override { send(); }
  void set(int row, int column, std::uint8_t ch, std::uint8_t attr) { ::set(page, row, column, ch, attr); }
  std::string send() {
    std::string out;
    encoder.update(page, out);
    return out;
  }
  Encoder encoder{xterm, {}};
  Page page = filled(' ', 0x17);
};

TEST_F(EncoderBytes, FirstPresentSettlesThePenAndClearsToTheCommonestBackground) {
  Encoder fresh(xterm, {});
  std::string out;
  fresh.update(page, out);
  EXPECT_EQ(out, "\x1b[0;44m\x1b[H\x1b[J\x1b[?25l");
}

TEST_F(EncoderBytes, OneCell) {
  set(5, 10, 'A', 0x1F);
  EXPECT_EQ(send(), "\x1b[5;10H\x1b[97mA");
  set(5, 11, 'B', 0x1F);
  EXPECT_EQ(send(), "B");  // the cursor and the pen are where they were left
}

TEST_F(EncoderBytes, ARunOfASingleByteGlyphIsOneGlyphAndARepeat) {
  for (int c = 21; c <= 60; ++c) set(10, c, '-', 0x6F);
  EXPECT_EQ(send(), "\x1b[10;21H\x1b[97;48;5;130m-\x1b[39b");  // brown as entry 130
}

TEST_F(EncoderBytes, AMultibyteGlyphIsNeverRepeated) {
  for (int c = 21; c <= 60; ++c) set(10, c, 205, 0x6F);
  std::string run;
  for (int c = 21; c <= 60; ++c) run += "\xe2\x95\x90";
  EXPECT_EQ(send(), "\x1b[10;21H\x1b[97;48;5;130m" + run);
}

// REP never leaves the cursor on the terminal's last column: libvterm (and
// the terminals built on it) would then wait to wrap, and the next glyph
// would go to the next row. The run's last cell goes as a glyph instead.
TEST_F(EncoderBytes, ARepeatStopsShortOfTheLastColumn) {
  for (int c = 61; c <= 79; ++c) set(10, c, '-', 0x17);
  set(10, 80, '|', 0x17);
  EXPECT_EQ(send(), "\x1b[10;61H\x1b[37m-\x1b[17b-|");
  testing_support::EmulatedTerminal term(25, 80);
  Encoder fresh(xterm, {});
  std::string out;
  fresh.update(page, out);
  term.feed(out);
  EXPECT_EQ(term.difference(page), "");
  Encoder wider(xterm, {81, 25});  // where the page's last column is not the terminal's
  out.clear();
  wider.update(page, out);
  EXPECT_NE(out.find("-\x1b[18b|"), std::string::npos);
}

// Where a vertical step alone leaves the cursor on cells that look like the
// run to write, the repeat begins there: no move along the row.
TEST(Encoder, ARunBeginsWhereTheCursorStandsWhenTheCellsBetweenLookAlike) {
  testing_support::EmulatedTerminal term(25, 80);
  Encoder encoder(xterm, {});
  Page page = filled(' ', 0x17);
  page.cursor_visible = true;
  page.cursor_row = 9;
  for (int c = 1; c <= 16; ++c) set(page, 10, c, '-', 0x17);
  std::string out;
  encoder.update(page, out);
  term.feed(out);
  for (int c = 17; c <= 48; ++c) set(page, 10, c, '-', 0x17);
  out.clear();
  encoder.update(page, out);
  EXPECT_EQ(out, "\n-\x1b[47b\x1bM\r");
  term.feed(out);
  EXPECT_EQ(term.difference(page), "");
}

// A re-description is a snapshot of its own: the encoder draws by the new
// one from then on, and the one it held before stays as it was.
TEST(Encoder, DrawsByTheSnapshotItIsGiven) {
  const platform::CapsSnapshot first(xterm);
  Encoder encoder(first, {}), unchanged(first, {});
  Page page = filled(' ', 0x07);
  std::string out, before;
  encoder.update(page, out);
  unchanged.update(page, before);
  const platform::CapsSnapshot next = first.next(caps_of(eight_colour_like()));
  EXPECT_EQ(next.generation(), first.generation() + 1);
  encoder.redescribe(next);
  EXPECT_EQ(&*encoder.caps(), &*next);
  set(page, 1, 1, 'A', 0x0C);
  out.clear();
  before.clear();
  encoder.update(page, out);
  unchanged.update(page, before);
  EXPECT_EQ(out, "\x1b[1;31mA") << "bright red as bold on 8 colours";
  EXPECT_EQ(before, "\x1b[91mA");
  EXPECT_EQ(first->colour_mode, xterm.colour_mode);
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
  page = filled(' ', 0x07);
  EXPECT_EQ(send(), "\x1b[40m\x1b[H\x1b[J");
}

TEST_F(EncoderBytes, ShortGapsAreRewrittenNotJumped) {
  set(7, 10, 'a', 0x17);
  set(7, 12, 'b', 0x17);
  EXPECT_EQ(send(), "\x1b[7;10H\x1b[37ma b");
}

// A gap of glyphs of several bytes is moved over where the move is shorter.
TEST_F(EncoderBytes, LongerGapsAreJumped) {
  for (int c = 10; c <= 20; ++c) set(7, c, 205, 0x17);
  send();
  set(7, 10, 'a', 0x17);
  set(7, 14, 'b', 0x17);
  EXPECT_EQ(send(), "\x1b[10Ga\x1b[3Cb");  // not three double lines of three bytes each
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
  EXPECT_EQ(send(), "\x1b[13;28H\x1b[48;5;130m\x1b[22X\n\x1b[22X\n\x1b[22X\n\x1b[22X");
}

TEST_F(EncoderBytes, TheCursorIsShownWhereTheConsoleHasIt) {
  page.cursor_visible = true;
  page.cursor_row = 20;
  page.cursor_column = 40;
  EXPECT_EQ(send(), "\x1b[20;40H\x1b[?25h");
  set(20, 40, '1', 0x1F);
  page.cursor_column = 41;
  EXPECT_EQ(send(), "\x1b[97m1");  // the echo moves the cursor by itself
}

// Blink and bold end only with the reset, which takes the colours with it.
TEST_F(EncoderBytes, BlinkEndsWithTheResetAndTheColoursAgain) {
  set(3, 3, 'x', 0x9F);
  EXPECT_EQ(send(), "\x1b[3;3H\x1b[5;97mx");
  set(3, 4, 'y', 0x1F);
  EXPECT_EQ(send(), "\x1b[0;97;44my");
}

TEST_F(EncoderBytes, TheTerminalsOwnResetEndsInItsDefaultAttributes) {
  set(3, 3, 'x', 0x9F);
  send();
  std::string out;
  encoder.reset_attributes(out);
  EXPECT_EQ(out, "\x1b[m");
}

// ---- Rules -----------------------------------------------------------------

// What a terminal is first sent for a page with one glyph, in the corner.
std::string first_update(const TerminalCaps& caps, std::uint8_t ch, std::uint8_t attr) {
  Encoder encoder(caps, {});
  Page page;
  set(page, 1, 1, ch, attr);
  std::string out;
  encoder.update(page, out);
  return out;
}

// Without bce an erase leaves the terminal's own background, so blanks in
// the page's colours are written, every one of them.
TEST(EncoderRules, WithoutBceBlanksInColourAreWrittenNotErased) {
  const TerminalCaps screen = caps_of(screen_like(), "screen-256color");
  Encoder encoder(screen, {});
  std::string out;
  encoder.update(filled(' ', 0x17), out);
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), platform::page_cells);
  EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
}

// Plain glyphs give way where another way gets cheaper for the rest of a
// run: at the first blank of ten, ten glyphs cost what ECH 10 and the move
// past it cost; at the second, ECH 9 and its move are a byte shorter.
TEST(EncoderRules, GlyphsGiveWayToAnEraseForTheRestOfARun) {
  const TerminalCaps console = caps_of(eight_colour_like(), "linux");  // ECH, no REP
  Encoder encoder(console, {});
  Page page = filled(' ', 0x17);
  std::string out;
  encoder.update(page, out);
  set(page, 5, 14, 186, 0x66);
  for (int c = 15; c <= 24; ++c) set(page, 5, c, ' ', 0x66);
  set(page, 5, 25, 186, 0x66);
  out.clear();
  encoder.update(page, out);
  EXPECT_EQ(out, "\x1b[5;14H\x1b[33;43m\xe2\x95\x91 \x1b[9X\x1b[9C\xe2\x95\x91");
}

TEST(EncoderRules, TruecolourApartFromTheReset) {
  platform::Surroundings where;
  where.truecolour_asked = true;
  const TerminalCaps caps = platform::describe(xterm_like(), "xterm-256color", where);
  const std::string out = first_update(caps, 'A', 0x1F);
  EXPECT_NE(out.find("\x1b[38;2;255;255;255;48;2;0;0;170mA"), std::string::npos) << out;
  for (const char* together : {"[0;38;2", "[0;48;2", ";0;38;2", ";0;48;2"})
    EXPECT_EQ(out.find(together), std::string::npos) << out;
}

// Bright colours: bold only where the terminal has 8 colours, and lines
// never bold (bold fuses xterm's double lines) but on the Linux console
// (bold is brightness there); brown as 130 only where there are 256.
TEST(EncoderRules, BrightAndBrown) {
  struct Case {
    const char* name;
    TerminalCaps caps;
    std::uint8_t ch, attr;
    const char* sgr;
  } cases[] = {
      {"8 colours: bright as bold", caps_of(eight_colour_like(), "putty"), 'A', 0x1F, "\x1b[1;37;44mA"},
      {"8 colours: a line without bold", caps_of(eight_colour_like(), "putty"), 186, 0x1F, "\x1b[37;44m\xe2\x95\x91"},
      {"the Linux console: a bright line in bold", caps_of(eight_colour_like(), "linux"), 186, 0x1F,
       "\x1b[1;37;44m\xe2\x95\x91"},
      {"the xterm family: 90-97", caps_of(eight_colour_like(), "xterm"), 186, 0x1F, "\x1b[97;44m\xe2\x95\x91"},
      {"16 colours: brown as ANSI 3", caps_of(eight_colour_like(), "xterm"), 'A', 0x6F, "\x1b[97;43mA"},
      {"256 colours: brown as 130", xterm, 'A', 0x6F, "\x1b[97;48;5;130mA"},
      {"256 colours: brown text", xterm, 'A', 0x16, "\x1b[38;5;130;44mA"},
  };
  for (const Case& c : cases) {
    const std::string out = first_update(c.caps, c.ch, c.attr);
    EXPECT_NE(out.find(c.sgr), std::string::npos) << c.name << ": " << testing::PrintToString(out);
    testing_support::EmulatedTerminal term(25, 80);
    term.feed(out);
    Page page;
    set(page, 1, 1, c.ch, c.attr);
    EXPECT_EQ(term.difference(page, testing_support::rendering_of(c.caps)), "") << c.name;
  }
}

// A synchronized update only where the entry has Sync: never for the core,
// a console or vt100.
TEST(EncoderRules, SynchronizedOnlyWhereTheEntryHasIt) {
  struct Case {
    const char* name;
    TerminalCaps caps;
    bool synchronized;
  } cases[] = {
      {"no Sync", xterm, false},
      {"Sync", caps_of(xterm_like({{"Sync", "\x1b[?2026%?%p1%{1}%-%tl%eh%;"}}), "foot"), true},
      {"the core", caps_of(platform::core_source(), ""), false},
      {"a console", caps_of(eight_colour_like(), "linux"), false},
      {"vt100", caps_of(monochrome_like(), "vt100"), false},
  };
  Page page;
  for (int r = 1; r <= 10; ++r)
    for (int c = 1; c <= 80; c += 2) set(page, r, c, static_cast<std::uint8_t>('a' + r), 0x1E);
  for (const Case& c : cases) {
    Encoder encoder(c.caps, {});
    std::string out;
    encoder.update(page, out);
    EXPECT_EQ(out.find("2026"), c.synchronized ? 3u : std::string::npos) << c.name;
    if (c.synchronized) {
      EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l") << c.name;
    }
  }
}

// ---- Character sets --------------------------------------------------------

// A framed window with text, blocks and symbols, as a page.
Page framed_page() {
  Page page = filled(' ', 0x17);
  const char* rows[] = {"\xc9\xcd\xcd\xcd\xcd\xbb", "\xba\x01\x82\xdb\x15\xba", "\xc8\xcd\xcd\xcd\xcd\xbc"};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 6; ++c) set(page, 5 + r, 10 + c, static_cast<std::uint8_t>(rows[r][c]), 0x6F);
  return page;
}

// Bytes outside the set, and spaces sent while the line-drawing set is on
// (mlterm draws them as boxes).
std::string foreign(const std::string& bytes, const TerminalCaps& caps, bool high_allowed) {
  bool alternate = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::string_view rest = std::string_view(bytes).substr(i);
    if (rest.starts_with(caps.glyphs.smacs())) alternate = true;
    if (rest.starts_with(caps.glyphs.rmacs())) alternate = false;
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x80 && !high_allowed) return "byte " + std::to_string(b) + " at " + std::to_string(i);
    if (b >= 0x80 && b < 0xA0) return "C1 control " + std::to_string(b) + " at " + std::to_string(i);
    if (alternate && b == ' ') return "a space in the line-drawing set at " + std::to_string(i);
  }
  return "";
}

// Under LC_ALL=C no byte from 128 up: lines through the line-drawing set,
// double ones as single, the rest as ASCII stand-ins.
TEST(EncoderCharsets, AsciiOnly) {
  testing_support::Rendering rendering;
  rendering.colours = testing_support::Colours::indexed256;
  // What libvterm shows of the frame's codes: single lines, and stand-ins.
  for (auto [code, shown] : {std::pair{201, U'┌'},
                             {205, U'─'},
                             {187, U'┐'},
                             {186, U'│'},
                             {200, U'└'},
                             {188, U'┘'},
                             {1, U'o'},
                             {130, U'e'},
                             {219, U'#'},
                             {21, U'S'}})
    rendering.glyphs[static_cast<std::size_t>(code)] = shown;
  for (const auto& [name, entry] : {std::pair{"xterm-256color", xterm_like()}, {"linux", eight_colour_like()}}) {
    const TerminalCaps caps = caps_of(entry, name, "ANSI_X3.4-1968");
    Encoder encoder(caps, {});
    const Page page = framed_page();
    std::string out;
    encoder.update(page, out);
    EXPECT_EQ(foreign(out, caps, false), "") << name;
    if (!caps.glyphs.enacs().empty()) {
      EXPECT_TRUE(out.starts_with(caps.glyphs.enacs())) << name;
    }
    testing_support::EmulatedTerminal term(25, 80);
    term.feed(out);
    rendering.colours = testing_support::rendering_of(caps).colours;
    rendering.bold_lines = caps.limits.bold_lines;
    EXPECT_EQ(term.difference(page, rendering), "") << name;
    // The hand-over and the terminal's own reset leave the line-drawing set.
    for (int way = 0; way < 2; ++way) {
      Encoder copy = encoder;
      std::string end;
      if (way == 0) copy.leave(0x1F, 20, 1, end);
      if (way == 1) copy.reset_attributes(end);
      const std::string all = out + end;
      EXPECT_LT(all.rfind(caps.glyphs.smacs()), all.rfind(caps.glyphs.rmacs())) << name << " way " << way;
    }
  }
}

TEST(EncoderCharsets, Latin1) {
  const TerminalCaps caps = caps_of(xterm_like(), "xterm-256color", "ISO-8859-1");
  Encoder encoder(caps, {});
  std::string out;
  encoder.update(framed_page(), out);
  EXPECT_EQ(foreign(out, caps, true), "");
  EXPECT_NE(out.find("o\xe9#\xa7"), std::string::npos) << "é and § as the set's own bytes";
  EXPECT_NE(out.find("\x1b(0lqqqqk"), std::string::npos) << "a double frame as a single one";
}

// ---- A kept screen ---------------------------------------------------------

// What a terminal shows before the program draws: text in odd colours.
void scribble(testing_support::EmulatedTerminal& term) {
  term.feed("\x1b[31;43m");
  for (int r = 1; r <= 25; ++r) term.feed("\x1b[" + std::to_string(r) + ";1H" + std::string(80, 'g'));
  term.feed("\x1b[m");
}

// Every character and attribute a program may write shows as written, over
// the screen the terminal kept: the 65,536 values, 2,000 at a time.
TEST(EncoderKeptScreen, EveryValueWrittenShows) {
  const auto rendering = testing_support::rendering_of(xterm);
  for (unsigned first = 0; first < 65536; first += platform::page_cells) {
    testing_support::EmulatedTerminal term(25, 80);
    scribble(term);
    Encoder encoder(xterm, {});
    encoder.keep_shown();
    Page page = filled(' ', 7);
    for (unsigned i = 0; i < platform::page_cells; ++i) {
      const unsigned value = (first + i) & 0xFFFF;
      page.cells[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
      page.cells[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    encoder.written(Encoder::Cells().set());
    std::string out;
    encoder.update(page, out);
    term.feed(out);
    ASSERT_EQ(term.difference(page, rendering), "") << "values from " << first;
  }
}

// Only what the program writes is sent, whatever it writes: blanks in the
// adapter's start value too, and cells put back to it.
TEST(EncoderKeptScreen, OnlyWrittenCellsAreSent) {
  testing_support::EmulatedTerminal term(25, 80);
  scribble(term);
  Encoder encoder(xterm, {});
  encoder.keep_shown();
  Page page = filled(' ', 7);
  auto present = [&](std::initializer_list<int> written_cells) {
    Encoder::Cells written;
    for (int cell : written_cells) written.set(static_cast<std::size_t>(cell));
    encoder.written(written);
    std::string out;
    encoder.update(page, out);
    term.feed(out);
  };
  present({});
  EXPECT_EQ(term.text(0, 0, 80), std::string(80, 'g')) << "nothing written, nothing sent";
  present({4 * 80 + 4});  // a blank in grey on black, as a console clear writes it
  EXPECT_EQ(term.text(4, 3, 3), "g g");
  set(page, 6, 10, 'W', 0x1F);
  present({5 * 80 + 9});
  EXPECT_EQ(term.text(5, 8, 3), "gWg");
  set(page, 6, 10, ' ', 7);  // put back as it was at the start
  present({5 * 80 + 9});
  EXPECT_EQ(term.text(5, 8, 3), "g g");
  EXPECT_EQ(term.text(24, 0, 80), std::string(80, 'g'));
}

// After a repaint the kept cells show the terminal's own blank, the
// written ones what was written.
TEST(EncoderKeptScreen, ARepaintShowsTheTerminalsBlankWhereNothingWasWritten) {
  testing_support::EmulatedTerminal term(25, 80);
  scribble(term);
  Encoder encoder(xterm, {});
  encoder.keep_shown();
  Page page = filled(' ', 7);
  set(page, 2, 2, 'W', 0x1F);
  Encoder::Cells written;
  written.set(81);
  encoder.written(written);
  encoder.invalidate();
  std::string out;
  encoder.update(page, out);
  term.feed(out);
  EXPECT_EQ(term.text(1, 0, 3), " W ");
  EXPECT_EQ(term.outside_page(), "");
  testing_support::EmulatedTerminal fresh(25, 80);
  fresh.feed("\x1b[2;2H\x1b[97;44mW");
  EXPECT_EQ(term.text(0, 0, 80), fresh.text(0, 0, 80));
}

// The whole way as keep-screen mode runs it: the adapter starts as powered
// on (zeroed), the presenter compares each page with the one before, and
// only the cells that changed reach the terminal, whatever they hold: a
// blank in the console's start colours, a window, and the cells it covered
// when it closes again.
TEST(EncoderKeptScreen, ThroughTheAdapterAndThePresenter) {
  testing_support::fresh_machine();
  testing_support::EmulatedTerminal term(25, 80);
  scribble(term);
  struct Feed final : platform::ByteSink {
    explicit Feed(testing_support::EmulatedTerminal& t) : term(t) {}
    void write(std::string_view bytes) override { term.feed(std::string(bytes)); }
    testing_support::EmulatedTerminal& term;
  } feed(term);
  platform::Presenter presenter(platform::adapter(), platform::console(), feed, xterm, {});
  presenter.assume_shown();
  vantwin::video::QFILL(3, 3, 1, 5, ' ', 7);
  platform::console().locate(10, 1);
  platform::console().print("hi", false);
  presenter.present();
  EXPECT_EQ(term.text(2, 0, 10), "gg     ggg");
  EXPECT_EQ(term.text(9, 0, 4), "higg");
  vantwin::windows::OPENWIN(15, 20, 3, 10, 0x1F, 1, 0, 0);
  presenter.present();
  EXPECT_EQ(term.text(15, 18, 12), "g?        ?g");  // framed, its inside blank
  vantwin::windows::CLOSEWIN();
  presenter.present();
  EXPECT_EQ(term.text(15, 18, 12), "g          g") << "the cells put back are sent too";
  EXPECT_EQ(term.text(20, 0, 80), std::string(80, 'g'));
  // A window opened and closed between two presents changes nothing.
  vantwin::windows::OPENWIN(20, 20, 3, 10, 0x1F, 1, 0, 0);
  vantwin::windows::CLOSEWIN();
  presenter.present();
  EXPECT_EQ(term.text(20, 0, 80), std::string(80, 'g'));
}

}  // namespace
