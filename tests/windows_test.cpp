// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/screen.hpp"
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/video/primitives.hpp>
#include <vantwin/windows/geometry.hpp>
#include <vantwin/windows/windows.hpp>

using namespace vantwin::windows;
using testing_support::attr_at;
using testing_support::char_at;
using testing_support::screen_text;

namespace {

// Checks how windows are saved, drawn, shadowed, grown and closed, and how the stack follows the
// current machine. OPENWIN raises WCOUNT, saves the covered cells in WSAVE from WSAVEPOS[WCOUNT],
// sets the next block's start and draws; CLOSEWIN puts the cells back and lowers WCOUNT. The tests
// read these shared arrays, the page and the adapter's retrace count, which goes up by one for a
// cell the window calls read or write. The fixture's blue fill adds 2000 to that count until a
// test starts a fresh machine.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::fresh_machine();
    vantwin::video::QFILL(1, 1, 25, 80, 32, 23);  // the start-up's blue screen
  }
};

std::string blank_row(int width) { return std::string(static_cast<std::size_t>(width), ' '); }

TEST(WindowStack, CreatedWithTheStartUpsSizes) {
  discard_window_stack();
  create_window_stack();
  EXPECT_EQ(WMAX, 30);
  EXPECT_EQ(WSAVESIZE, 8000.0F);
  EXPECT_EQ(WCOUNT, 0.0F);
  // The first window's record is element 1, so 30 windows need 31 elements. WSAVE is used from
  // element 0, where the first block starts, and its last index is 8000.
  for (auto* a : {&WROW, &WHIGH, &WCOL, &WWIDE, &WATTR, &WSTYLE, &WSHADOW}) EXPECT_EQ(a->size(), 31u);
  EXPECT_EQ(WSAVEPOS.size(), 31u);
  EXPECT_EQ(WSAVE.size(), 8001u);
}

// Called again, the stack starts over: no window open, every record zero.
// The page is left as it is.
TEST_F(Windows, CreatingTheStackAgainStartsItOver) {
  OPENWIN(5, 17, 3, 42, 111, 4, 2, 0);
  OPENWIN(12, 9, 6, 60, 111, 2, 2, 0);
  const auto page = vantwin::platform::adapter().visible_page();
  const std::vector<std::uint8_t> before(page.begin(), page.end());
  create_window_stack();
  EXPECT_EQ(WCOUNT, 0.0F);
  for (auto* a : {&WROW, &WHIGH, &WCOL, &WWIDE, &WATTR, &WSTYLE, &WSHADOW})
    EXPECT_EQ(std::count(a->begin(), a->end(), 0), 31);
  EXPECT_EQ(std::count(WSAVEPOS.begin(), WSAVEPOS.end(), 0.0F), 31);
  EXPECT_EQ(std::vector<std::uint8_t>(page.begin(), page.end()), before);
  OPENWIN(1, 1, 25, 80, 7, 1, 0, 0);
  // A full page is 25 * 80 = 2000 cells, so the next start is 0 + 2 * 2000 + 1.
  EXPECT_EQ(WSAVEPOS[2], 4001.0F);  // the first block again, from element 0
}

// Each machine has its own stack: a fresh one none, and the one before
// gets its own back when it is current again.
TEST_F(Windows, EachMachineHasItsOwnStack) {
  namespace platform = vantwin::platform;
  OPENWIN(5, 17, 3, 42, 111, 4, 2, 0);
  std::vector<std::int16_t>* outer_rows = &WROW;
  const std::int16_t* outer_data = WROW.data();
  {
    platform::Machine other;
    platform::CurrentMachine current(other);
    // A new machine has WMAX 0 and empty arrays, so create_window_stack has to come before the
    // windows below.
    EXPECT_EQ(WCOUNT, 0.0F);
    EXPECT_EQ(WMAX, 0);
    EXPECT_TRUE(WROW.empty() && WSAVE.empty() && WSAVEPOS.empty());
    create_window_stack();
    OPENWIN(2, 3, 10, 20, 30, 1, 0, 0);
    OPENWIN(4, 5, 6, 7, 31, 1, 0, 0);
    {
      platform::Machine third;
      platform::CurrentMachine again(third);
      EXPECT_EQ(WCOUNT, 0.0F);
      EXPECT_TRUE(WROW.empty());
    }
    EXPECT_EQ(WCOUNT, 2.0F);
    EXPECT_EQ(WROW[1], 2);
    EXPECT_EQ(WATTR[2], 31);
    // Closing needs the saved cells as well as the records, so this shows that both came back
    // after the third machine.
    CLOSEWIN();
    EXPECT_EQ(screen_text(4, 5, 1, 7), std::string(7, ' '));
  }
  // The same arrays, not copies of them.
  EXPECT_EQ(&WROW, outer_rows);
  EXPECT_EQ(WROW.data(), outer_data);
  EXPECT_EQ(WCOUNT, 1.0F);
  EXPECT_EQ(WROW[1], 5);
  EXPECT_EQ(WWIDE[1], 42);
  EXPECT_EQ(WSAVEPOS[2], 353.0F);
  EXPECT_EQ(char_at(5, 17), 213);  // the window is on this machine's page, not the other's
  CLOSEWIN();
  EXPECT_EQ(WCOUNT, 0.0F);
}

// Whether this test binary can be run afresh (exec), as a threadsafe death
// test does: not a cross build's under qemu-user, where the kernel refuses
// the binary as not its own (ENOEXEC).
bool kernel_starts_this_binary() {
  std::string self(PATH_MAX, '\0');
  // readlink writes no terminating null and returns the length, so the string is cut to that
  // length before c_str is used.
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0) return true;  // the death test itself says what fails
  self.resize(static_cast<std::size_t>(n));
  constexpr int refused = 77;
  const pid_t child = ::fork();
  // The filter leaves out every test, so a child that starts has nothing to run and just exits.
  // _exit ends a failed one without running exit handlers or flushing the buffers copied from the
  // parent.
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execl(self.c_str(), self.c_str(), "--gtest_list_tests", "--gtest_filter=-*", static_cast<char*>(nullptr));
    ::_exit(errno == ENOEXEC ? refused : 1);
  }
  // Zero to begin with, so that after a failed fork, where waitpid finds no child and leaves it
  // alone, the answer is still true.
  int status = 0;
  return ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != refused;
}

// A machine left current until the process ends, its guard made before
// the process's own machine: that one is gone when the guard ends, and the
// stack is put away, not handed to it.
TEST(WindowStackDeathTest, AGuardThatOutlivesTheProcessMachineEndsCleanly) {
  if (!kernel_starts_this_binary())
    GTEST_SKIP() << "the kernel cannot start this binary (a cross build's, under an emulator with no binfmt "
                    "handler), and the test needs it started afresh";
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no process machine yet
  // Statics are destroyed in the reverse order of their construction. Both optionals are
  // constructed, empty, before the process's own machine, so at exit that machine goes first, then
  // the guard, then the machine it made current. Status 0 needs both an open window and a normal
  // end.
  EXPECT_EXIT(
      {
        static std::optional<vantwin::platform::Machine> machine;
        static std::optional<vantwin::platform::CurrentMachine> current;
        machine.emplace();
        current.emplace(*machine);  // makes the process's own machine, gone first at exit
        create_window_stack();
        OPENWIN(2, 2, 5, 5, 7, 1, 0, 0);
        std::exit(WCOUNT == 1.0F ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The frames of the growing animation, as a list.
std::vector<Rect> growth_passes(int row, int col, int high, int wide) {
  std::vector<Rect> passes;
  for_each_growth_pass(row, col, high, wide, [&passes](const Rect& r) { passes.push_back(r); });
  return passes;
}

// A pass is 8 columns wider and 2 rows higher than the one before, each dimension stopping at its
// full size. For 42 columns from 17 the first pass starts at 17 + 21 - 4 = 34 and the next ones 4
// further left, until 17 stops them. Heights start at 2 or 3, as the window's is even or odd, so
// 25 rows take 12 passes though the width is full after 10.
TEST(Growth, PassesFromTheCentreOut) {
  // clang-format off
  struct Case {
    int row, col, high, wide;
    std::vector<Rect> passes;
  } cases[] = {
      {5, 17, 3, 42, {{5, 34, 3, 8}, {5, 30, 3, 16}, {5, 26, 3, 24}, {5, 22, 3, 32}, {5, 18, 3, 40}, {5, 17, 3, 42}}},
      {12, 9, 6, 60,
       {{14, 35, 2, 8}, {13, 31, 4, 16}, {12, 27, 6, 24}, {12, 23, 6, 32}, {12, 19, 6, 40}, {12, 15, 6, 48},
        {12, 11, 6, 56}, {12, 9, 6, 60}}},
      {1, 1, 25, 80,
       {{12, 37, 3, 8}, {11, 33, 5, 16}, {10, 29, 7, 24}, {9, 25, 9, 32}, {8, 21, 11, 40}, {7, 17, 13, 48},
        {6, 13, 15, 56}, {5, 9, 17, 64}, {4, 5, 19, 72}, {3, 1, 21, 80}, {2, 1, 23, 80}, {1, 1, 25, 80}}},
      {10, 10, 3, 3, {{10, 10, 3, 3}}},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(growth_passes(c.row, c.col, c.high, c.wide), c.passes) << c.row << "," << c.col;
}

TEST_F(Windows, TitleWindowSavesDrawsAndShadows) {
  OPENWIN(5, 17, 3, 42, FNATTR(15, 6), 4, 2, 1);
  EXPECT_EQ(WCOUNT, 1.0F);
  EXPECT_EQ(WSAVEPOS[1], 0.0F);
  EXPECT_EQ(WSAVEPOS[2], 353.0F);
  // The shadow widens the saved area to 4 rows of 44, or 176 cells. Each takes one element,
  // character plus 256 times attribute: 32 + 23 * 256 = 5920 for a blue blank.
  for (int i = 0; i < 176; ++i) EXPECT_EQ(WSAVE[static_cast<std::size_t>(i)], 32 + 23 * 256) << i;
  // The block reserves 2 * 176 + 1 = 353 elements but fills only the first 176.
  EXPECT_EQ(WSAVE[176], 0);
  EXPECT_EQ(screen_text(5, 17, 4, 44),
            "╒════════════════════════════════════════╕  \n"
            "│                                        │  \n"
            "╘════════════════════════════════════════╛  \n"
            "                                            ");
  EXPECT_EQ(attr_at(5, 17), 111);
  EXPECT_EQ(attr_at(6, 30), 111);
  // The shadow: rows 6-7 in columns 59-60, row 8 in columns 19-60, black.
  for (int c = 17; c <= 60; ++c) EXPECT_EQ(attr_at(5, c), c <= 58 ? 111 : 23) << c;
  for (int c = 57; c <= 61; ++c) EXPECT_EQ(attr_at(6, c), c <= 58 ? 111 : c <= 60 ? 0 : 23) << c;
  for (int c = 17; c <= 61; ++c) EXPECT_EQ(attr_at(8, c), c >= 19 && c <= 60 ? 0 : 23) << c;
  // Growth draws every pass in full: 6 frames plus the shadow, one wait per cell.
  EXPECT_EQ(vantwin::platform::adapter().retraces(), 2000u + 176u + (24 + 48 + 72 + 96 + 120 + 126) + (4 + 42));
}

TEST_F(Windows, SecondWindowBlockFollowsTheFirst) {
  OPENWIN(5, 17, 3, 42, 111, 4, 2, 1);
  OPENWIN(12, 9, 6, 60, 111, 2, 2, 1);
  EXPECT_EQ(WSAVEPOS[2], 353.0F);
  // With its shadow the second window covers 7 * 62 = 434 cells: 353 + 2 * 434 + 1 = 1222.
  EXPECT_EQ(WSAVEPOS[3], 1222.0F);
  EXPECT_EQ(WSAVE[353 + 433], 32 + 23 * 256);
  EXPECT_EQ(WSAVE[353 + 434], 0);
  EXPECT_EQ(
      screen_text(12, 9, 1, 60), "╔" + [] {
        std::string s;
        for (int i = 0; i < 58; ++i) s += "═";
        return s;
      }() + "╗");
}

TEST_F(Windows, SaveRectanglesByShadowCode) {
  struct Case {
    std::int16_t shadow;
    Rect save;
  } cases[] = {{1, {3, 8, 6, 22}}, {2, {3, 10, 6, 22}}, {0, {3, 10, 5, 20}}, {3, {3, 10, 5, 20}}, {-1, {3, 10, 5, 20}}};
  for (const Case& c : cases) {
    // Codes 1 and 2 both add a row and 2 columns, and code 1 also moves the left edge from 10 to
    // 8, as its shadow falls to the left. The other values save the window alone: 100 cells, so
    // the next start is 201 and not 265.
    EXPECT_EQ(save_rectangle(3, 10, 5, 20, c.shadow), c.save) << c.shadow;
    testing_support::fresh_machine();
    OPENWIN(3, 10, 5, 20, 0x30, 1, c.shadow, 0);
    const int cells = c.save.height * c.save.width;
    EXPECT_EQ(WSAVEPOS[2], static_cast<float>(2 * cells + 1)) << c.shadow;
  }
}

TEST_F(Windows, ShadowBelowLeft) {
  OPENWIN(3, 10, 5, 20, 0x30, 1, 1, 0);
  // The shadow is the window moved down 1 and left 2: columns 8 and 9 beside rows 4 to 7, then
  // columns 8 to 27 in row 8.
  for (int r = 4; r <= 7; ++r) {
    EXPECT_EQ(attr_at(r, 8), 0);
    EXPECT_EQ(attr_at(r, 9), 0);
  }
  EXPECT_EQ(attr_at(3, 8), 23);
  for (int c = 7; c <= 30; ++c) EXPECT_EQ(attr_at(8, c), c >= 8 && c <= 27 ? 0 : 23) << c;
}

TEST_F(Windows, SameDepthReusesTheBlockStart) {
  OPENWIN(2, 2, 4, 10, 7, 1, 2, 0);
  OPENWIN(10, 10, 5, 30, 7, 2, 1, 1);
  const float second = WSAVEPOS[2];
  CLOSEWIN();
  OPENWIN(15, 40, 3, 8, 7, 3, 0, 0);
  EXPECT_EQ(WSAVEPOS[2], second);
  // The first block holds 5 * 12 = 60 cells, so the second starts at 121. The new window's 24
  // cells make the next start 121 + 48 + 1 = 170, replacing the one the closed window left.
  EXPECT_EQ(WSAVEPOS[3], second + 2 * 3 * 8 + 1);
}

TEST(Frames, Layouts) {
  // clang-format off
  struct Case {
    std::int16_t style;
    const char* picture;
  } cases[] = {
      {1, "┌─┐\n│ │\n└─┘"}, {2, "╔═╗\n║ ║\n╚═╝"}, {3, "╓─╖\n║ ║\n╙─╜"},
      {4, "╒═╕\n│ │\n╘═╛"}, {5, "◄═╗\n║ ║\n╚═╝"}, {0, "   \n   \n   "},
      {6, "   \n   \n   "}, {-1, "   \n   \n   "},
  };
  // clang-format on
  for (const Case& c : cases) {
    testing_support::fresh_machine();
    DRAWFRAME(2, 2, 3, 3, 0x5A, c.style);
    EXPECT_EQ(screen_text(2, 2, 3, 3), c.picture) << c.style;
    for (int r = 2; r <= 4; ++r)
      for (int col = 2; col <= 4; ++col) EXPECT_EQ(attr_at(r, col), 0x5A);
    EXPECT_EQ(attr_at(1, 1), 0);
    EXPECT_EQ(attr_at(5, 5), 0);
  }
}

TEST(Frames, TooSmallDrawsNothing) {
  for (auto [h, w] : {std::pair{2, 10}, {10, 2}, {1, 1}, {0, 5}, {-3, 5}}) {
    testing_support::fresh_machine();
    DRAWFRAME(5, 5, static_cast<std::int16_t>(h), static_cast<std::int16_t>(w), 7, 1);
    // Style 0 draws no border, yet it has the same minimum of 3 rows and 3 columns.
    DRAWFRAME(5, 5, static_cast<std::int16_t>(h), static_cast<std::int16_t>(w), 7, 0);
    EXPECT_EQ(vantwin::platform::adapter().retraces(), 0u) << h << "x" << w;
  }
}

TEST(Frames, NoBorderStyleBlanksTheWholeRectangle) {
  testing_support::fresh_machine();
  DRAWFRAME(4, 4, 4, 10, 0x21, 9);
  EXPECT_EQ(vantwin::platform::adapter().retraces(), 40u);
  EXPECT_EQ(screen_text(4, 4, 4, 10), std::string(10, ' ') + "\n" + std::string(10, ' ') + "\n" + std::string(10, ' ') +
                                          "\n" + std::string(10, ' '));
}

TEST_F(Windows, ThinWindowsGrowToNothingButStillShadow) {
  // Two rows are too few for a frame, so none is drawn, but the window is still counted. Its
  // shadow falls on columns 15 and 16 of row 6 and on 7 to 16 of row 7.
  OPENWIN(5, 5, 2, 10, 0x70, 1, 2, 1);
  EXPECT_EQ(WCOUNT, 1.0F);
  EXPECT_EQ(screen_text(5, 5, 2, 10), blank_row(10) + "\n" + blank_row(10));
  EXPECT_EQ(attr_at(5, 5), 23);
  EXPECT_EQ(attr_at(6, 15), 0);          // side strip, one row
  EXPECT_EQ(attr_at(7, 7), 0);           // bottom strip
  OPENWIN(10, 5, 1, 10, 0x70, 1, 2, 0);  // a one-row window: only the bottom strip
  EXPECT_EQ(attr_at(10, 15), 23);
  EXPECT_EQ(attr_at(11, 7), 0);
}

TEST_F(Windows, GrowValuesOtherThanOneDrawAtOnce) {
  for (std::int16_t grow : {0, 2, -1}) {
    testing_support::fresh_machine();
    OPENWIN(1, 1, 25, 80, 7, 1, 0, grow);
    // 2000 cells read for the save and 2000 drawn once; the fresh machine has dropped the
    // fixture's fill from the count.
    EXPECT_EQ(vantwin::platform::adapter().retraces(), 4000u) << grow;  // save + one frame
  }
}

TEST_F(Windows, CursorAndColoursAreLeftAlone) {
  auto& console = vantwin::platform::console();
  console.set_foreground(15);
  console.set_background(1);
  console.locate(3, 1);
  OPENWIN(5, 17, 3, 42, 111, 4, 2, 1);
  CLOSEWIN();
  EXPECT_EQ(console.row(), 3);
  EXPECT_EQ(console.column(), 1);
  EXPECT_EQ(console.attribute(), 0x1F);
}

TEST_F(Windows, CloseRestoresTheStartUpWindowsInTurn) {
  const auto before = testing_support::page();
  OPENWIN(5, 17, 3, 42, 111, 4, 2, 1);
  const auto with_title = testing_support::page();
  OPENWIN(12, 9, 6, 60, 111, 2, 2, 1);
  WINCENTER(1, "TEXT WRITTEN INTO THE WINDOW");
  // Counted from here, after the text, so that the difference is the close alone: 434 saved cells
  // put back, one wait each.
  const auto retraces = vantwin::platform::adapter().retraces();
  CLOSEWIN();
  EXPECT_EQ(vantwin::platform::adapter().retraces() - retraces, 7u * 62u);
  EXPECT_EQ(WCOUNT, 1.0F);
  EXPECT_EQ(testing_support::page(), with_title);
  CLOSEWIN();
  EXPECT_EQ(WCOUNT, 0.0F);
  EXPECT_EQ(testing_support::page(), before);
  for (int r = 5; r <= 8; ++r)
    for (int c = 17; c <= 60; ++c) EXPECT_EQ(attr_at(r, c), 23);
}

TEST_F(Windows, CloseOnAnEmptyStackPrintsItsMessage) {
  auto& console = vantwin::platform::console();
  console.set_foreground(15);
  console.set_background(1);
  // From column 70 only 11 cells are left in the row and the message has 19, so it goes to row 4,
  // and its line end leaves the cursor on row 5.
  console.locate(3, 70);
  CLOSEWIN();
  EXPECT_EQ(WCOUNT, 0.0F);
  EXPECT_EQ(screen_text(4, 1, 1, 19), "NO WINDOW TO REMOVE");  // did not fit after column 70
  EXPECT_EQ(attr_at(4, 1), 0x1F);
  EXPECT_EQ(console.row(), 5);
  EXPECT_EQ(console.column(), 1);
  EXPECT_EQ(vantwin::platform::adapter().retraces(), 2000u);  // only the test's own fill
}

TEST_F(Windows, ThirtyWindowsOpenAndTheThirtyFirstIsRefused) {
  // A block takes 2 * 12 + 1 = 25 elements, so 30 windows use 750 of the save area: the next one
  // is refused for the count, not for space.
  for (int i = 0; i < 30; ++i) OPENWIN(static_cast<std::int16_t>(1 + i % 20), 1, 3, 4, 7, 1, 0, 0);
  EXPECT_EQ(WCOUNT, 30.0F);
  const auto screen = testing_support::page();
  const auto retraces = vantwin::platform::adapter().retraces();
  const std::vector<std::int16_t> saved = WSAVE;
  OPENWIN(22, 50, 3, 3, 0x4F, 1, 0, 0);
  EXPECT_EQ(WCOUNT, 30.0F);
  EXPECT_EQ(vantwin::platform::adapter().retraces(), retraces);
  EXPECT_EQ(testing_support::page(), screen);
  EXPECT_EQ(WSAVE, saved);
}

TEST_F(Windows, AWindowWhoseCellsDoNotFitIsRefused) {
  OPENWIN(1, 1, 25, 80, 7, 1, 0, 0);  // 2000 cells, next block at 4001
  OPENWIN(1, 1, 25, 80, 7, 1, 0, 0);  // 4001..6000, next at 8002
  EXPECT_EQ(WCOUNT, 2.0F);
  OPENWIN(1, 1, 1, 1, 7, 1, 0, 0);  // would start past element 8000
  EXPECT_EQ(WCOUNT, 2.0F);
  // Unlike a thin window, one with a height or width below 1 is not counted, and not even its
  // shadow is drawn.
  for (auto [h, w] : {std::pair{0, 5}, {5, 0}, {-1, -1}}) {
    testing_support::fresh_machine();
    OPENWIN(5, 5, static_cast<std::int16_t>(h), static_cast<std::int16_t>(w), 7, 1, 2, 1);
    EXPECT_EQ(WCOUNT, 0.0F);
    EXPECT_EQ(vantwin::platform::adapter().retraces(), 0u);
  }
}

// Random stacks of windows over a random screen, closed again, leave every
// cell as it was.
TEST_F(Windows, RandomStacksCloseToTheScreenTheyCovered) {
  std::mt19937 rng(1993);
  auto pick = [&rng](int lo, int hi) {
    return static_cast<std::int16_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
  };
  for (int round = 0; round < 40; ++round) {
    testing_support::fresh_machine();
    testing_support::scramble_screen(static_cast<unsigned>(round));
    const auto before = testing_support::page();
    std::vector<std::vector<std::uint8_t>> under;
    const int depth = pick(1, 8);
    for (int i = 0; i < depth; ++i) {
      const std::int16_t shadow = pick(0, 3);
      const std::int16_t high = pick(2, 12);
      const std::int16_t wide = pick(2, 40);
      // The limits keep the shadow on the page too. With 12 rows the top is at most 13, so the
      // window ends at 24 and its shadow at 25; with 40 columns the left is at most 39, so a right
      // shadow ends at 80. A left shadow needs 2 free columns, hence the 3.
      const std::int16_t row = pick(1, static_cast<int>(25 - high));
      const std::int16_t col = pick(shadow == 1 ? 3 : 1, static_cast<int>(80 - wide - 1));
      // Taken before the window opens, so under[i] is the page that closing window i must bring
      // back.
      under.push_back(testing_support::page());
      OPENWIN(row, col, high, wide, pick(0, 255), pick(0, 6), shadow, pick(0, 1));
      WINCENTER(1, "X");
      if (wide >= 7) WINPRINT(pick(1, 6), "CAP");  // a caption wider than the border runs outside
    }
    ASSERT_EQ(WCOUNT, static_cast<float>(depth));
    for (int i = depth - 1; i >= 0; --i) {
      CLOSEWIN();
      ASSERT_EQ(testing_support::page(), under[static_cast<std::size_t>(i)]) << "round " << round << " window " << i;
    }
    EXPECT_EQ(testing_support::page(), before);
  }
}

}  // namespace
