// SPDX-License-Identifier: MIT
// The checked forms: each fault the faithful routines pass over in silence
// is an error with its number and its words, and nothing is touched; in
// range, they do just what the faithful ones do. The names of the numbers
// are the numbers; UTF-8 text comes in as code page 437.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/screen.hpp"
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/video/checked.hpp>
#include <vantwin/windows/checked.hpp>
#include <vantwin/windows/windows.hpp>

namespace platform = vantwin::platform;
namespace windows = vantwin::windows;
namespace checked = vantwin::windows::checked;
using platform::Fault;

namespace {

// Runs a table of bad calls through one parameterised test, which expects a CallError from each
// and then compares the page, the window count and the cursor with what they were before. A row
// may first prepare the machine, for instance by opening windows with the unchecked routines. The
// page, console and window stack are shared by the whole process, so the tests that draw begin
// with a fresh machine. The tests after the table compare checked with unchecked drawing, pin the
// named constants to their numbers and follow UTF-8 text on to the screen.
struct Refusal {
  const char* name;
  std::function<void()> setup;  // what is open before the call
  std::function<void()> call;
  Fault fault;
  int number;
  const char* words;  // part of the message
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the struct as raw bytes.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

// Uses the unchecked routine, so going over the limit here would pass without an error. Thirty
// windows of 3x3 cover 270 cells, far fewer than the two full pages of 2000 that fill the save
// area, so the 31st fails on the count alone.
void open_windows(int n) {
  for (int i = 0; i < n; ++i) windows::OPENWIN(2, 2, 3, 3, 7, 1, 0, 0);
}

class Checked : public ::testing::TestWithParam<Refusal> {
 protected:
  // One row discards the window stack and others leave windows open, so no row may inherit the
  // machine of the one before.
  void SetUp() override { testing_support::fresh_machine(); }
};

// Every refusal leaves the page, the console and the stack as they were.
TEST_P(Checked, RefusesAndTouchesNothing) {
  const Refusal& r = GetParam();
  // Rows that need no preparation leave this empty, and calling an empty std::function would
  // throw.
  if (r.setup) r.setup();
  // Taken after the setup, so that only what the refused call itself does can count as a change.
  const auto page = testing_support::page();
  const float count = windows::WCOUNT;
  const int row = platform::console().row(), column = platform::console().column();
  try {
    r.call();
    // FAIL returns from the test at once, so the comparisons after the catch are not reached when
    // nothing is thrown.
    FAIL() << "no error";
  } catch (const platform::CallError& e) {
    // Fault and number are both checked because many faults share a number: 5 stands for a missing
    // stack, a bad mode and a window off the screen alike.
    EXPECT_EQ(e.fault(), r.fault);
    EXPECT_EQ(e.number(), r.number);
    EXPECT_NE(e.message().find(r.words), std::string::npos) << e.message();
    EXPECT_STREQ(e.report(), ("Error " + std::to_string(r.number) + " at pgm-ctr:0").c_str());
    // What a catch of std::exception logs has the words too.
    const std::exception& plain = e;
    EXPECT_EQ(std::string(plain.what()), e.message() + " (error " + std::to_string(r.number) + ")");
  }
  EXPECT_EQ(testing_support::page(), page);
  EXPECT_EQ(windows::WCOUNT, count);
  EXPECT_EQ(platform::console().row(), row);
  EXPECT_EQ(platform::console().column(), column);
}

// The calls sit in lambdas so that they run inside the test, after SetUp, and not while the table
// is built. The values lie just past a limit: left 71 with width 11 ends at 71 + 11 - 1 = 81, one
// column beyond 80, while rows 20 to 25 still fit. "abc" from row 25, column 79 fills columns 79
// and 80 and would put its c in row 26. The shadow row has a window that fits, in columns 2 to 11,
// and only its shadow leaves the screen.
const std::vector<Refusal> refusals = {
    {"no stack", [] { windows::discard_window_stack(); }, [] { checked::OPENWIN(5, 17, 3, 42, 111, 4, 2, 1); },
     Fault::no_window_stack, 5, "create_window_stack"},
    {"31st window", [] { open_windows(30); }, [] { checked::OPENWIN(2, 2, 3, 3, 7, 1, 0, 0); }, Fault::too_many_windows,
     9, "30 windows are open"},
    {"WSAVE full", [] { windows::OPENWIN(1, 1, 25, 80, 7, 2, 0, 0), windows::OPENWIN(1, 1, 25, 80, 7, 2, 0, 0); },
     [] { checked::OPENWIN(1, 1, 25, 80, 7, 2, 0, 0); }, Fault::save_area_full, 9, "the window covers 2000 cells"},
    {"height 0", {}, [] { checked::OPENWIN(5, 5, 0, 10, 7, 1, 0, 0); }, Fault::too_small, 5, "height 0 and width 10"},
    {"off the screen", {}, [] { checked::OPENWIN(20, 71, 6, 11, 7, 1, 0, 0); }, Fault::off_screen, 5, "columns 71-81"},
    {"shadow off the left", {}, [] { checked::OPENWIN(5, 2, 3, 10, 7, 1, 1, 0); }, Fault::off_screen, 5, "shadow"},
    {"a row past 16 bits",
     {},
     [] { checked::OPENWIN(40000, 1, 3, 3, 7, 1, 0, 0); },
     Fault::out_of_range,
     6,
     "row 40000 is outside -32768 to 32767"},
    {"an attribute past a byte",
     {},
     [] { checked::OPENWIN(5, 5, 3, 3, 256 + 30, 1, 0, 0); },
     Fault::out_of_range,
     6,
     "attribute 286"},
    {"CLOSEWIN on an empty stack", {}, [] { checked::CLOSEWIN(); }, Fault::no_window_open, 5, "no window is open"},
    {"WINPRINT with none open", {}, [] { checked::WINPRINT(1, "x"); }, Fault::no_window_open, 5, "WINPRINT"},
    {"WINPRINT mode 7", [] { open_windows(1); }, [] { checked::WINPRINT(7, "x"); }, Fault::bad_mode, 5, "mode 7"},
    {"CLEARWIN with none open", {}, [] { checked::CLEARWIN(); }, Fault::no_window_open, 5, "CLEARWIN"},
    {"WINCENTER: the euro", [] { open_windows(1); }, [] { checked::WINCENTER(1, "1 \xe2\x82\xac"); }, Fault::not_cp437,
     5, "U+20AC at byte 2"},
    {"WINPRINTAT: not UTF-8", [] { open_windows(1); }, [] { checked::WINPRINTAT(1, 1, "ab\xc9\xcd"); },
     Fault::not_cp437, 5, "bytes at 2 are not UTF-8"},
    {"DRAWFRAME 2 high", {}, [] { checked::DRAWFRAME(5, 5, 2, 10, 7, 1); }, Fault::too_small, 5, "3x3"},
    {"FNATTR background 8", {}, [] { checked::FNATTR(15, 8); }, Fault::out_of_range, 6, "background 8"},
    {"QFILL width 0",
     {},
     [] { vantwin::video::checked::QFILL(1, 1, 1, 0, 65, 7); },
     Fault::too_small,
     5,
     "height 1 and width 0"},
    {"QPRINT past the page",
     {},
     [] { vantwin::video::checked::QPRINT(25, 79, "abc", 7); },
     Fault::off_screen,
     5,
     "from row 25, column 79 to row 26, column 1"},
    {"QSAVE block too small",
     {},
     [] {
       // A block of 3 by 4 cells needs 12 words, one for each cell, so 11 is one short.
       std::vector<std::int16_t> block(11);
       vantwin::video::checked::QSAVE(1, 1, 3, 4, block);
     },
     Fault::block_too_small,
     9,
     "11 words"},
    {"QPRINTC column 257",
     {},
     [] { vantwin::video::checked::QPRINTC(1, 257, 80, "x", 7); },
     Fault::out_of_range,
     6,
     "left 257"},
};

// GoogleTest wants unique names of letters, digits and underscores, so the names in the table must
// still differ after test_name. The table has to stay above this line, as it must be built before
// ValuesIn copies it.
INSTANTIATE_TEST_SUITE_P(Faults, Checked, ::testing::ValuesIn(refusals),
                         [](const auto& p) { return testing_support::test_name(p.param.name); });

// In range they draw what the faithful routines draw, and take UTF-8.
TEST(CheckedForms, DrawAsTheFaithfulOnesDo) {
  testing_support::fresh_machine();
  windows::OPENWIN(5, 17, 3, 42, windows::FNATTR(15, 6), 2, 2, 1);
  windows::WINPRINT(2, platform::utf8_to_cp437("═ Übersicht ═"));
  windows::WINCENTER(1, "ok");
  const auto faithful = testing_support::page();
  // Closed before the second drawing, so that both start from the same screen and the count can
  // end at 0.
  windows::CLOSEWIN();

  using namespace vantwin::windows::checked;
  // From here the unqualified names are the checked forms. The constants must stand for the 15, 6,
  // 2, 2 and 1 passed above, or the pages would differ.
  OPENWIN(5, 17, 3, 42, FNATTR(colour::bright_white, colour::brown), frame::double_line, shadow::below_right,
          grow::from_centre);
  WINPRINT(caption::top_centre, "═ Übersicht ═");
  // Cp437 marks bytes already in code page 437, whereas the plain literal above is taken as UTF-8.
  WINCENTER(1, Cp437{"ok"});
  EXPECT_EQ(testing_support::page(), faithful);
  CLOSEWIN();
  EXPECT_EQ(windows::WCOUNT, 0);
}

// The faithful routines stay as they were: silent, or the one message.
TEST(CheckedForms, TheFaithfulOnesStaySilent) {
  testing_support::fresh_machine();
  open_windows(30);
  const auto page = testing_support::page();
  windows::OPENWIN(2, 2, 3, 3, 7, 1, 0, 0);
  EXPECT_EQ(windows::WCOUNT, 30);
  EXPECT_EQ(testing_support::page(), page);
  // One more close than there are windows: the first 30 empty the stack and the 31st writes the
  // message, 19 characters from row 1, column 1.
  for (int i = 0; i < 31; ++i) windows::CLOSEWIN();
  EXPECT_EQ(testing_support::screen_text(1, 1, 1, 19), "NO WINDOW TO REMOVE");
}

TEST(Names, AreTheOldNumbers) {
  namespace w = vantwin::windows;
  // The background counts sixteenfold: 6 * 16 + 15 = 111.
  EXPECT_EQ(w::FNATTR(w::colour::bright_white, w::colour::brown), 111);
  // Blinking is the top bit of the attribute: 128 + 1 * 16 + 7 = 151.
  EXPECT_EQ(w::FNATTR(w::colour::light_grey + w::colour::blinking, w::colour::blue), 151);
  EXPECT_EQ(w::attribute(w::colour::bright_white, w::colour::brown), 111);
  EXPECT_EQ(w::attribute(w::colour::light_grey, w::colour::blue, true), 151);
  static_assert(w::frame::single_line == 1 && w::frame::double_line == 2 && w::frame::double_sides == 3 &&
                w::frame::single_sides == 4 && w::frame::double_with_arrow == 5);
  static_assert(w::shadow::below_left == 1 && w::shadow::below_right == 2 && w::grow::from_centre == 1);
  static_assert(w::caption::top_left == 1 && w::caption::bottom_right == 6);
  // Style 4 is single sides with double top and bottom: ╒ ═ ╕ │.
  testing_support::fresh_machine();
  w::DRAWFRAME(1, 1, 3, 3, 7, w::frame::single_sides);
  EXPECT_EQ(testing_support::screen_text(1, 1, 2, 3), "╒═╕\n│ │");
}

// The UTF-8 forms: what code page 437 lacks as ■, and said so by to_cp437.
TEST(Utf8Text, ConvertsAndNamesWhatItCannot) {
  testing_support::fresh_machine();
  windows::OPENWIN(5, 10, 8, 30, 30, 1, 0, 0);
  // Row 1, column 1 is inside the frame, so in a window at row 5, column 10 the text lands at row
  // 6, column 11. The dash and the euro, three bytes each in UTF-8, take one cell each.
  windows::WINPRINTAT(1, 1, u8"Straße – 5 €");
  EXPECT_EQ(testing_support::screen_text(6, 11, 1, 12), "Straße ■ 5 ■");
  windows::WINPRINT(1, platform::Utf8(std::string("\xc3\xbc")));
  EXPECT_EQ(testing_support::screen_text(5, 12, 1, 1), "ü");
  // The inside is columns 11 to 38, 28 wide. Three characters leave 25 blanks, and the odd one
  // goes to the left: 13 before, 12 after, so the text starts at column 24.
  windows::WINCENTER(2, u8"ÄÖÜ");
  EXPECT_EQ(testing_support::screen_text(7, 24, 1, 3), "ÄÖÜ");

  // The literal is split because a c straight after \xff would be read as another hex digit.
  const platform::Cp437Text t = platform::to_cp437(
      "a–b\xff"
      "c");
  EXPECT_EQ(t.bytes,
            "a\xfe"
            "b\xfe"
            "c");
  EXPECT_EQ(t.unconverted, 2u);
  // The offset counts bytes from 0 and names the first failure only: the dash just after the a,
  // not the stray byte further on.
  EXPECT_EQ(t.first_at, 1u);
  EXPECT_EQ(t.first, U'–');
  EXPECT_EQ(platform::to_cp437("x\xe2\x95").first_at, 1u);  // cut short at the end
  EXPECT_EQ(platform::utf8_to_cp437("a–b\xff"), "a?b?");    // as it always was
}

}  // namespace
