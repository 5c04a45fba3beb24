// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "tests/literal_entries.hpp"
#include "tests/screen.hpp"
#include "tests/vterm_screen.hpp"
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/terminal/encoder.hpp>
#include <vantwin/platform/terminal/pace.hpp>
#include <vantwin/platform/terminal/presenter.hpp>
#include <vantwin/windows/windows.hpp>

using testing_support::EmulatedTerminal;
using vantwin::platform::Encoder;
using vantwin::platform::Page;

namespace {

// Pages that change the way the window library changes them: rectangles of
// frame glyphs and blanks, runs of text, full clears, blinking colours,
// the cursor moving, showing and hiding.
class PageMaker {
 public:
  // The same seed gives the same pages on each run of one build, so a failing frame number can be
  // reached again. A different compiler may draw other pages, because the order in which the
  // pick() arguments of one call are evaluated is unspecified.
  explicit PageMaker(unsigned seed) : rng_(seed) {}

  // Applies one to four random changes to its own copy of the page and returns it. The caller
  // passes the result back in, so changes pile up from frame to frame as on a real screen.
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
          // The cursor counts from 1, while fill() and text() count rows and columns from 0.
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
  // The space is listed twice, so it comes up in 2 draws of 14. The index bound relies on each
  // element being one byte.
  std::uint8_t glyph() {
    static constexpr std::uint8_t glyphs[] = {' ', ' ', 0, 205, 186, 196, 179, 201, 17, 'A', 219, 255, 7, 127};
    return glyphs[pick(0, sizeof glyphs - 1)];
  }
  // One draw in three takes any of the 256 attributes, blinking ones included; the others take one
  // of the six common values. The bound 5 must follow the length of that table.
  std::uint8_t attr() {
    static constexpr std::uint8_t common[] = {0x17, 0x1F, 0x6F, 0x00, 0x07, 0x70};
    return pick(0, 2) == 0 ? static_cast<std::uint8_t>(pick(0, 255)) : common[pick(0, 5)];
  }
  // Coordinates start at 0 and the rectangle is clipped at the page's edges, so a width of 40 from
  // column 79 writes a single column and nothing runs on into the next row.
  static void fill(Page& page, int r0, int c0, int h, int w, std::uint8_t ch, std::uint8_t at) {
    for (int r = r0; r < std::min(25, r0 + h); ++r)
      for (int c = c0; c < std::min(80, c0 + w); ++c) {
        // A cell is two bytes, the character and then its attribute: row 1, column 2 is cell 82,
        // at bytes 164 and 165.
        page.cells[static_cast<std::size_t>(2 * (r * 80 + c))] = ch;
        page.cells[static_cast<std::size_t>(2 * (r * 80 + c) + 1)] = at;
      }
  }
  // The attribute is drawn once, so the whole run has one colour. The run stops at the right edge
  // instead of wrapping.
  void text(Page& page) {
    const int r = pick(0, 24), c = pick(0, 79), n = pick(1, 30);
    const std::uint8_t at = attr();
    for (int k = 0; k < n && c + k < 80; ++k) fill(page, r, c + k, 1, 1, static_cast<std::uint8_t>(pick(1, 255)), at);
  }
  std::mt19937 rng_;
};

using vantwin::platform::CapabilitySource;
using vantwin::platform::Multiplexer;
using vantwin::platform::TerminalCaps;
using vantwin::platform::TerminalSize;
using namespace testing_support::literal;

// A terminal from literal entries, as the rules make it where it runs.
struct Variant {
  const char* name;
  CapabilitySource entry;
  const char* entry_name;  // "" for the core
  Multiplexer multiplexer;
  bool truecolour_asked;
  TerminalSize size;

  // Goes through describe() with the variant's own surroundings, so the multiplexer and the
  // request for truecolour take part in the result, not the entry alone.
  TerminalCaps caps() const {
    vantwin::platform::Surroundings where;
    where.term = entry_name;
    where.multiplexer = multiplexer;
    where.truecolour_asked = truecolour_asked;
    return vantwin::platform::describe(entry, entry_name, where, "", 256);
  }
};

// Sizes are columns first, then rows. Several variants are larger than the 80x25 page, down to one
// spare column and row at 81x26, so that outside_page() has cells to look at.
const Variant variants[] = {
    {"xterm-256color", xterm_like(), "xterm-256color", Multiplexer::none, false, {80, 25}},
    {"xterm, 8 colours", eight_colour_like(), "xterm", Multiplexer::none, false, {80, 25}},
    {"the Linux console", eight_colour_like(), "linux", Multiplexer::none, false, {80, 25}},
    {"tmux's rules", screen_like(), "tmux-256color", Multiplexer::tmux, false, {80, 25}},
    {"GNU screen, truecolor asked", screen_like(), "screen-256color", Multiplexer::screen, true, {80, 25}},
    {"no entry: the core", vantwin::platform::core_source(), "", Multiplexer::none, false, {80, 25}},
    {"truecolor", xterm_like(), "xterm-256color", Multiplexer::none, true, {80, 25}},
    {"120x40", xterm_like(), "xterm-256color", Multiplexer::none, false, {120, 40}},
    {"vt100 at 100x30", monochrome_like(), "vt100", Multiplexer::none, false, {100, 30}},
    {"the core at 81x26", vantwin::platform::core_source(), "", Multiplexer::none, false, {81, 26}},
};

const TerminalCaps xterm = caps_of(xterm_like());

// Frame after frame, a terminal shows the page exactly and, beyond it,
// nothing but its own blank, from the first frame on and after each repaint.
TEST(Presenter, EveryFrameShowsExactlyInATerminalEmulator) {
  for (const Variant& v : variants) {
    const TerminalCaps caps = v.caps();
    // The emulator takes rows first, the opposite order to TerminalSize.
    EmulatedTerminal term(v.size.rows, v.size.columns);
    // The first present assumes nothing of what the shell left.
    term.feed("\x1b[31;47mgarbage the shell left\x1b[5;5Hmore\x1b[26;81Hbeyond\x1b[0m");
    Encoder encoder(caps, v.size);
    // The seed is the same for each variant, so all of them are shown the same sequence of pages
    // and their results can be compared.
    PageMaker maker(42);
    Page page;
    for (int frame = 0; frame < 400; ++frame) {
      page = maker.next(page);
      // This happens at frames 96, 193, 290 and 387, each time after the encoder has built up
      // knowledge of the screen.
      if (frame % 97 == 96) {  // a resize or a resume: the terminal's screen is unknown
        term.feed("\x1b[44m\x1b[2J\x1b[Hjunk\x1b[28;90Hjunk");
        // Without this the encoder would go on sending only differences from the page it last
        // sent, and the junk would stay in the unchanged cells.
        encoder.invalidate();
      }
      std::string bytes;
      encoder.update(page, bytes);
      term.feed(bytes);
      ASSERT_EQ(term.difference(page, testing_support::rendering_of(caps)), "") << v.name << ", frame " << frame;
      ASSERT_EQ(term.outside_page(), "") << v.name << ", frame " << frame;
    }
  }
}

// Guards the other tests against a check that passes whatever is on the screen: after a match,
// each single change must be reported.
TEST(Presenter, TheEmulatorCheckSeesDifferences) {
  EmulatedTerminal term(25, 80);
  Encoder encoder(xterm, {});
  Page page;
  std::string bytes;
  encoder.update(page, bytes);
  term.feed(bytes);
  EXPECT_EQ(term.difference(page), "");
  // The offsets are the character of row 2, column 2, the attribute beside it, and the attribute
  // of the page's last cell, 3999, where 0x80 adds blinking. The values pass through char, and the
  // cast to uint8_t brings 0xC1 back whole.
  for (auto [offset, value] : {std::pair{2 * 81, 'A'}, {2 * 81 + 1, 0x10}, {2 * 1999 + 1, 0x80 | 0x41}}) {
    Page changed = page;
    changed.cells[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value);
    EXPECT_NE(term.difference(changed), "") << offset;
  }
  // This is a change only because a default Page has its cursor hidden.
  page.cursor_visible = true;
  EXPECT_NE(term.difference(page), "");
  term.resize(30, 90);
  // Row 27, column 85 exists only after the resize and lies beyond the page in both directions.
  term.feed("\x1b[27;85Hx");
  EXPECT_NE(term.outside_page(), "");
}

TEST(Presenter, AnUnchangedPageSendsNothing) {
  Encoder encoder(xterm, {});
  Page page;
  std::string bytes;
  encoder.update(page, bytes);
  // Even a blank page must be sent the first time, since the encoder can't know what the terminal
  // shows.
  EXPECT_FALSE(bytes.empty());
  bytes.clear();
  encoder.update(page, bytes);
  EXPECT_EQ(bytes, "");
}

TEST(Presenter, LeavesTheConsolesColoursAndCursor) {
  EmulatedTerminal term(25, 80);
  Encoder encoder(xterm, {});
  Page page;
  std::string bytes;
  encoder.update(page, bytes);
  // Attribute 0x1F, then row 21 and column 1, both counted from 1.
  encoder.leave(0x1F, 21, 1, bytes);
  term.feed(bytes);
  // Stands for whatever prints next after the program: it must land at the cursor that was left,
  // in the colours that were left.
  term.feed("X");
  Page expected = page;
  // Row 21, column 1 is cell 1600, so its character is byte 3200.
  expected.cells[2 * 20 * 80] = 'X';
  expected.cells[2 * 20 * 80 + 1] = 0x1F;
  expected.cursor_row = 21;
  // Printing the X moved the cursor on by one column.
  expected.cursor_column = 2;
  expected.cursor_visible = true;
  EXPECT_EQ(term.difference(expected), "");
}

// The presenter on the live adapter, as the program drives it: every frame
// of the beam and every present on demand shows the page exactly.
class RecordingSink final : public vantwin::platform::ByteSink {
 public:
  explicit RecordingSink(EmulatedTerminal& t) : term(t) {}
  // Compares after each write, with the page as the machine holds it at that moment. A presenter
  // that split one frame over two writes could therefore fail at the first of them.
  void write(std::string_view bytes) override {
    term.feed(bytes);
    ++writes;
    if (!checking) return;
    difference =
        term.difference(vantwin::platform::current_page(vantwin::platform::adapter(), vantwin::platform::console()));
    if (!difference.empty()) ADD_FAILURE() << "write " << writes << ": " << difference;
  }
  EmulatedTerminal& term;
  int writes = 0;
  // Turned off while the terminal shows something other than the page; writes are still fed and
  // counted.
  bool checking = true;
  std::string difference;
};

TEST(Presenter, FollowsTheBeamWhileWindowsOpenAndClose) {
  testing_support::fresh_machine();
  EmulatedTerminal term(25, 80);
  RecordingSink sink(term);
  vantwin::platform::Presenter presenter(vantwin::platform::adapter(), vantwin::platform::console(), sink, xterm, {});
  // Every frame of the beam presented, as the session presents them.
  struct EveryFrame final : vantwin::platform::FrameListener {
    explicit EveryFrame(vantwin::platform::Presenter& p) : presenter(p) {
      vantwin::platform::adapter().set_frame_listener(this);
    }
    ~EveryFrame() override { vantwin::platform::adapter().set_frame_listener(nullptr); }
    void on_frame() override { presenter.present(); }
    vantwin::platform::Presenter& presenter;
  } frames(presenter);
  auto& console = vantwin::platform::console();
  console.set_background(1);
  console.clear();
  console.print("    ORBANDEL  93.02.15", true);
  vantwin::windows::OPENWIN(5, 17, 3, 42, 111, 4, 2, 1);
  vantwin::windows::WINCENTER(1, "VANTRELLO");
  vantwin::windows::OPENWIN(12, 9, 6, 60, 111, 2, 2, 1);
  presenter.present();
  vantwin::windows::CLOSEWIN();
  vantwin::windows::CLOSEWIN();
  presenter.finish(vantwin::platform::Presenter::Leave::console_colours);
  EXPECT_GT(sink.writes, 5);  // the growth shows frame by frame
}

// The pace owes the beam's time only from its (re)start: the retraces of
// the 3 s before it are never slept again, those after are. The bounds
// hold on a loaded machine: a sleep never ends early, and the pace owes
// 0.2 s where a forgotten start would owe 3.
TEST(AdapterPace, OwesOnlyTheRetracesSinceItsStart) {
  testing_support::fresh_machine();
  vantwin::platform::MemoryAdapter& adapter = vantwin::platform::adapter();
  const auto beam = [&adapter](double seconds) {
    const auto retraces = static_cast<long long>(seconds * vantwin::platform::horizontal_retrace_hz);
    for (long long i = 0; i < 2 * retraces; ++i) adapter.in_port(vantwin::platform::colour_status_port);
  };
  using Clock = std::chrono::steady_clock;
  const auto seconds_since = [](Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  beam(3);
  Clock::time_point start = Clock::now();
  vantwin::platform::AdapterPace pace(adapter);
  beam(0.2);
  pace.keep_up();
  EXPECT_GE(seconds_since(start), 0.19);
  ASSERT_LT(seconds_since(start), 1.5);

  beam(3);
  start = Clock::now();
  pace.restart();
  beam(0.2);
  pace.keep_up();
  EXPECT_GE(seconds_since(start), 0.19);
  EXPECT_LT(seconds_since(start), 1.5);
}

// Too small, the terminal gets one line saying so in its own colours, and
// nothing of the page until it is large enough again; then the page whole.
TEST(Presenter, ATerminalTooSmallIsToldSoUntilItGrows) {
  testing_support::fresh_machine();
  EmulatedTerminal term(25, 80);
  RecordingSink sink(term);
  vantwin::platform::Presenter presenter(vantwin::platform::adapter(), vantwin::platform::console(), sink, xterm, {});
  presenter.present();
  term.resize(20, 70);
  // Columns come first here and rows first in resize() above; both describe the same 70x20
  // terminal.
  presenter.repaint({70, 20});
  sink.checking = false;
  // Changes the page while it can't be shown, so the present after growing has to bring this
  // window too.
  vantwin::windows::OPENWIN(2, 2, 5, 20, 0x4F, 1, 0, 0);
  presenter.present();
  presenter.present();
  const std::string notice = "This needs a terminal of at least 80x25, not 70x20. Ctrl-C quits.";
  // The notice has 65 characters, so five blanks fill the row.
  EXPECT_EQ(term.text(0, 0, 70), notice + std::string(70 - notice.size(), ' '));
  EXPECT_EQ(term.text(1, 0, 70), std::string(70, ' '));
  EXPECT_EQ(term.outside_page(), "");  // nothing but the notice, in the terminal's colours
  const int writes = sink.writes;
  presenter.present();
  EXPECT_EQ(sink.writes, writes);  // once is enough
  term.resize(25, 80);
  presenter.repaint({80, 25});
  sink.checking = true;
  presenter.present();
  EXPECT_EQ(sink.difference, "");
}

// A repaint after each resize shows the page exactly, and beyond it only
// the terminal's own blank, whether the rows changed, the columns or both:
// erasing in the background may then reach past the page.
TEST(Presenter, ARepaintAtEachNewSizeShowsThePageAndNothingBeyond) {
  testing_support::fresh_machine();
  auto& console = vantwin::platform::console();
  console.set_background(1);
  console.clear();
  vantwin::windows::OPENWIN(5, 17, 3, 42, 111, 4, 2, 1);
  EmulatedTerminal term(25, 80);
  RecordingSink sink(term);
  vantwin::platform::Presenter presenter(vantwin::platform::adapter(), console, sink, xterm, {});
  presenter.present();
  // The steps change rows, columns, rows, columns, both, then rows again, growing as well as
  // shrinking.
  for (const TerminalSize size : {TerminalSize{80, 30}, {100, 30}, {100, 25}, {80, 25}, {90, 40}, {90, 25}}) {
    term.resize(size.rows, size.columns);
    // Fills the terminal with blue and puts text at its first and last cells, so that anything the
    // repaint fails to erase shows up, inside the page or beyond it.
    term.feed("\x1b[44m\x1b[2J\x1b[Hjunk\x1b[" + std::to_string(size.rows) + ";" + std::to_string(size.columns) +
              "Hjunk\x1b[m");
    presenter.repaint(size);
    presenter.present();
    EXPECT_EQ(sink.difference, "") << size.columns << "x" << size.rows;
    EXPECT_EQ(term.outside_page(), "") << size.columns << "x" << size.rows;
  }
}

// A shorter wording replaces the full one when the columns are too few, and is cut if it still
// doesn't fit. At 20 columns 19 characters remain and at 1 column none, so the last column stays
// free.
TEST(Presenter, TheNoticeFitsOnOneLine) {
  EXPECT_EQ(vantwin::platform::too_small_notice({40, 10}), "Needs 80x25, is 40x10; Ctrl-C quits");
  EXPECT_EQ(vantwin::platform::too_small_notice({20, 10}), "Needs 80x25, is 20x");
  EXPECT_EQ(vantwin::platform::too_small_notice({1, 1}), "");
}

}  // namespace
