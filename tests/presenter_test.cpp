#include "platform/terminal/presenter.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/machine/memory_adapter.hpp"
#include "platform/runtime/console.hpp"
#include "platform/terminal/encoder.hpp"
#include "tests/screen.hpp"
#include "tests/vterm_screen.hpp"
#include "windows/windows.hpp"

using platform::Encoder;
using platform::Page;
using platform::TerminalCaps;
using testing_support::EmulatedTerminal;

namespace {

// Pages that change the way the window library changes them: rectangles of
// frame glyphs and blanks, runs of text, full clears, blinking colours,
// the cursor moving, showing and hiding.
class PageMaker {
 public:
  explicit PageMaker(unsigned seed) : rng_(seed) {}

  Page next(Page page) {
    const int ops = pick(1, 4);
    for (int i = 0; i < ops; ++i) {
      switch (pick(0, 9)) {
        case 0: fill(page, 0, 0, 25, 80, ' ', static_cast<std::uint8_t>(pick(0, 255))); break;
        case 1:
        case 2:
        case 3: fill(page, pick(0, 24), pick(0, 79), pick(1, 10), pick(1, 40), glyph(), attr()); break;
        case 4:
        case 5: text(page); break;
        case 6: page.cursor_visible = !page.cursor_visible; break;
        case 7:
          page.cursor_row = pick(1, 25);
          page.cursor_column = pick(1, 80);
          break;
        case 8: fill(page, pick(0, 24), pick(0, 79), 1, 1, static_cast<std::uint8_t>(pick(0, 255)), attr()); break;
        default: fill(page, pick(0, 24), 0, 1, 80, 0, attr()); break;
      }
    }
    return page;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::uint8_t glyph() {
    static constexpr std::uint8_t glyphs[] = {' ', ' ', 0, 205, 186, 196, 179, 201, 17, 'A', 219, 255, 7, 127};
    return glyphs[pick(0, sizeof glyphs - 1)];
  }
  std::uint8_t attr() {
    static constexpr std::uint8_t common[] = {0x17, 0x1F, 0x6F, 0x00, 0x07, 0x70};
    return pick(0, 2) == 0 ? static_cast<std::uint8_t>(pick(0, 255)) : common[pick(0, 5)];
  }
  static void fill(Page& page, int r0, int c0, int h, int w, std::uint8_t ch, std::uint8_t at) {
    for (int r = r0; r < std::min(25, r0 + h); ++r)
      for (int c = c0; c < std::min(80, c0 + w); ++c) {
        page.cells[static_cast<std::size_t>(2 * (r * 80 + c))] = ch;
        page.cells[static_cast<std::size_t>(2 * (r * 80 + c) + 1)] = at;
      }
  }
  void text(Page& page) {
    const int r = pick(0, 24), c = pick(0, 79), n = pick(1, 30);
    const std::uint8_t at = attr();
    for (int k = 0; k < n && c + k < 80; ++k) fill(page, r, c + k, 1, 1, static_cast<std::uint8_t>(pick(1, 255)), at);
  }
  std::mt19937 rng_;
};

struct Variant {
  const char* name;
  TerminalCaps caps;
};

const Variant variants[] = {
    {"80x25", {80, 25, false, true}},
    {"80x25 without REP", {80, 25, false, false}},
    {"80x25 REP of single bytes only", {80, 25, false, true, false}},
    {"80x25 truecolor", {80, 25, true, true}},
    {"120x40", {120, 40, false, true}},
    {"100x30 without REP", {100, 30, false, false}},
};

TEST(Presenter, EveryFrameShowsExactlyInATerminalEmulator) {
  for (const Variant& v : variants) {
    EmulatedTerminal term(v.caps.rows, v.caps.columns);
    term.feed("\x1b[31;47mgarbage the shell left\x1b[5;5Hmore");  // the first present assumes nothing
    Encoder encoder(v.caps);
    PageMaker maker(42);
    Page page;
    for (int frame = 0; frame < 400; ++frame) {
      page = maker.next(page);
      if (frame % 97 == 96) {  // a resize or a resume: the terminal's screen is unknown
        term.feed("\x1b[2J\x1b[Hjunk");
        encoder.invalidate();
      }
      std::string bytes;
      encoder.update(page, bytes);
      term.feed(bytes);
      ASSERT_EQ(term.difference(page, v.caps.truecolor), "") << v.name << ", frame " << frame;
    }
  }
}

TEST(Presenter, TheEmulatorCheckSeesDifferences) {
  EmulatedTerminal term(25, 80);
  Encoder encoder;
  Page page;
  std::string bytes;
  encoder.update(page, bytes);
  term.feed(bytes);
  EXPECT_EQ(term.difference(page, false), "");
  for (auto [offset, value] : {std::pair{2 * 81, 'A'}, {2 * 81 + 1, 0x10}, {2 * 1999 + 1, 0x80 | 0x41}}) {
    Page changed = page;
    changed.cells[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value);
    EXPECT_NE(term.difference(changed, false), "") << offset;
  }
  page.cursor_visible = true;
  EXPECT_NE(term.difference(page, false), "");
}

TEST(Presenter, AnUnchangedPageSendsNothing) {
  Encoder encoder;
  Page page;
  std::string bytes;
  encoder.update(page, bytes);
  EXPECT_FALSE(bytes.empty());
  bytes.clear();
  encoder.update(page, bytes);
  EXPECT_EQ(bytes, "");
}

TEST(Presenter, LeavesTheConsolesColoursAndCursor) {
  EmulatedTerminal term(25, 80);
  Encoder encoder;
  Page page;
  std::string bytes;
  encoder.update(page, bytes);
  encoder.leave(0x1F, 21, 1, bytes);
  term.feed(bytes);
  term.feed("X");
  Page expected = page;
  expected.cells[2 * 20 * 80] = 'X';
  expected.cells[2 * 20 * 80 + 1] = 0x1F;
  expected.cursor_row = 21;
  expected.cursor_column = 2;
  expected.cursor_visible = true;
  EXPECT_EQ(term.difference(expected, false), "");
}

// The presenter on the live adapter, as the program drives it: every frame
// of the beam and every present on demand shows the page exactly.
class RecordingSink final : public platform::ByteSink {
 public:
  explicit RecordingSink(EmulatedTerminal& t) : term(t) {}
  void write(std::string_view bytes) override {
    term.feed(bytes);
    ++writes;
    difference = term.difference(platform::current_page(platform::adapter(), platform::console()), false);
    if (!difference.empty()) ADD_FAILURE() << "write " << writes << ": " << difference;
  }
  EmulatedTerminal& term;
  int writes = 0;
  std::string difference;
};

TEST(Presenter, FollowsTheBeamWhileWindowsOpenAndClose) {
  testing_support::fresh_machine();
  EmulatedTerminal term(25, 80);
  RecordingSink sink(term);
  platform::Presenter presenter(platform::adapter(), platform::console(), sink, TerminalCaps{}, false);
  auto& console = platform::console();
  console.set_background(1);
  console.clear();
  console.print("    ORBANDEL  93.02.15", true);
  windows::OPENWIN(5, 17, 3, 42, 111, 4, 2, 1);
  windows::WINCENTER(1, "VANTRELLO");
  windows::OPENWIN(12, 9, 6, 60, 111, 2, 2, 1);
  presenter.present_now();
  windows::CLOSEWIN();
  windows::CLOSEWIN();
  presenter.finish();
  EXPECT_GT(sink.writes, 5);  // the growth shows frame by frame
}

TEST(Presenter, ATerminalTooSmallIsLeftAloneUntilItGrows) {
  testing_support::fresh_machine();
  EmulatedTerminal term(25, 80);
  RecordingSink sink(term);
  platform::Presenter presenter(platform::adapter(), platform::console(), sink, TerminalCaps{}, false);
  presenter.present_now();
  const int writes = sink.writes;
  term.resize(20, 70);
  presenter.repaint(TerminalCaps{70, 20, false, true});
  windows::OPENWIN(2, 2, 5, 20, 0x4F, 1, 0, 0);
  presenter.present_now();
  EXPECT_EQ(sink.writes, writes);
  term.resize(25, 80);
  presenter.repaint(TerminalCaps{80, 25, false, true});
  presenter.present_now();
  EXPECT_EQ(sink.writes, writes + 1);
  EXPECT_EQ(sink.difference, "");
}

}  // namespace
