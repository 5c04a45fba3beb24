// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/screen.hpp"
#include "tests/scripted_keys.hpp"
#include <vantwin/platform/call_error.hpp>
#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/line_input/line_input.hpp>
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>

using testing_support::attr_at;
using testing_support::char_at;
using testing_support::screen_text;

namespace {

// Drives a text page of 25 rows and 80 columns and its input fields, then compares characters,
// attributes and cursor position with the expected ones. The fixture asks for a fresh machine
// before it takes the console reference, and the comma operator guarantees that order. Console
// tests write through this reference and read back through the screen helpers. Field tests feed
// keys from a source that is passed to the call or installed as the machine's keyboard, then check
// how the input ended.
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
  // Away from the top left, so the cursor position checked below has to come from clear().
  console.locate(10, 10);
  console.clear();
  EXPECT_EQ(console.row(), 1);
  EXPECT_EQ(console.column(), 1);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(char_at(r, c), ' ');
      // Background 1 and foreground 7 give 1 * 16 + 7 = 23, in blank cells too.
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
  // The empty line uses up row 1, so the next text stands on row 2 and leaves the cursor on row 3.
  console.print("", true);
  console.print("    ORBANDEL  93.02.15", true);
  EXPECT_EQ(screen_text(2, 1, 1, 22), "    ORBANDEL  93.02.15");
  EXPECT_EQ(console.row(), 3);
  EXPECT_EQ(console.column(), 1);

  console.locate(5, 75);
  console.print("TOOLONG", false);  // does not fit in columns 75-80: next line
  EXPECT_EQ(screen_text(6, 1, 1, 7), "TOOLONG");
  console.locate(8, 75);
  // Filling column 80 moves the cursor on to row 9, although no line end is asked for.
  console.print("FITS!!", false);  // exactly the rest of the line
  EXPECT_EQ(screen_text(8, 75, 1, 6), "FITS!!");
  EXPECT_EQ(console.row(), 9);
  EXPECT_EQ(console.column(), 1);
  console.locate(10, 5);
  // Columns 5 to 80 of row 10 take 76 characters; the other 14 fill columns 1 to 14 of row 11,
  // which leaves the cursor at 15.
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
  // The line end on row 25 has no row below to go to: BOTTOM moves up to row 24, TOP leaves the
  // page and the cursor stays on row 25.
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
  // The mode changes after the fixture took its console reference, so print() has to follow the
  // adapter's current mode.
  vantwin::platform::adapter().set_video_mode(7, 80);
  console.print("M", false);
  EXPECT_EQ(vantwin::platform::adapter().segment(vantwin::platform::mono_segment)[0], 'M');
  EXPECT_EQ(vantwin::platform::adapter().segment(vantwin::platform::colour_segment)[0], 0);
}

// ---- A module's field --------------------------------------------------------

namespace platform = vantwin::platform;
using platform::FieldEnd;

// The table fills this by position, so the order of members matters; the defaults at the end let a
// row leave out what it does not use.
struct FieldCase {
  const char* name;
  std::string bytes;
  FieldEnd end;
  // Expected for every ending: a field left with Esc still returns what was typed.
  std::string text;
  std::string shown;  // the field's 8 cells afterwards
  std::string initial = {};
  std::size_t max_length = platform::max_line;
  bool digits_only = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FieldCase.
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

platform::Field field_at(int row, int column, int width, std::uint8_t attribute = 0x07) {
  platform::Field field;
  field.row = row;
  field.column = column;
  field.width = width;
  field.attribute = attribute;
  return field;
}

// ConsoleTest already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Fields : public ConsoleTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(Fields, EndAndText) {
  const FieldCase& c = GetParam();
  testing_support::ScriptedKeys keys(c.bytes);
  platform::Field field = field_at(10, 30, 8, 0x4E);
  field.max_length = c.max_length;
  // Typing continues after this text: "ab", then a backspace and "y", gives "ay".
  field.text = c.initial;
  if (c.digits_only) field.accepts = [](std::uint8_t code) { return code >= '0' && code <= '9'; };
  const platform::FieldResult result = platform::field_input(console, keys, field);
  EXPECT_EQ(result.end, c.end);
  EXPECT_EQ(result.text, c.text);
  // A text too long for the field shows its tail and one free cell for the cursor: of 12
  // characters in 8 cells, the last 7 and a blank.
  EXPECT_EQ(screen_text(10, 30, 1, 8), c.shown);
  EXPECT_EQ(attr_at(10, 37), 0x4E);
}

// clang-format off
const FieldCase field_cases[] = {
    {"enter", "abc\r", FieldEnd::enter, "abc", "abc     "},
    {"backspace and left", "abc\x7f" "d\x1b[De\r", FieldEnd::enter, "abe", "abe     "},
    {"esc cancels", "ab\x1b~", FieldEnd::escape, "ab", "ab      "},
    {"a key after esc cancels too", "ab\x1b" "c", FieldEnd::escape, "ab", "ab      "},
    {"end of input", "ab", FieldEnd::end_of_input, "ab", "ab      "},
    {"refused characters", "1a2/3\r", FieldEnd::enter, "123", "123     ", {}, platform::max_line, true},
    {"at most max_length", "abcdef\r", FieldEnd::enter, "abcd", "abcd    ", {}, 4},
    {"starts with a text", "\x7f" "y\r", FieldEnd::enter, "ay", "ay      ", "ab"},
    {"longer than the field: its end in view", "123456789012\r", FieldEnd::enter, "123456789012", "6789012 "},
    {"function keys edit nothing", "a\x1bOP\x1b[1;5Cb\r", FieldEnd::enter, "ab", "ab      "},
    {"the application keypad's digits and Enter", "\x1bOq\x1bOn\x1bOy\x1bOm\x1bOM", FieldEnd::enter, "1.9-", "1.9-    "},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Field, Fields, ::testing::ValuesIn(field_cases),
                         [](const auto& p) { return testing_support::test_name(p.param.name); });

// On row 25 up to column 80 nothing scrolls; the console is as it was.
TEST_F(ConsoleTest, AFieldOnTheLastRowScrollsNothingAndLeavesTheConsoleAsItWas) {
  console.set_foreground(14);
  console.set_background(1);
  console.clear();
  // This position, the colours and the hidden cursor are the state that must be back after the
  // field.
  console.locate(3, 4);
  console.set_cursor_visible(false);
  // Notes the console's cursor at each request for a key, which is the state while the field
  // waits. After the 12 characters it returns Enter, so the field ends normally.
  struct Watch final : platform::KeySource {
    std::optional<platform::Key> next_key() override {
      visible.push_back(platform::console().cursor_visible());
      column.push_back(platform::console().column());
      if (typed.empty()) return platform::Key{platform::KeyKind::enter};
      const char c = typed.front();
      typed.erase(0, 1);
      return platform::Key{platform::KeyKind::character, static_cast<std::uint8_t>(c)};
    }
    std::string typed = "abcdefghijkl";
    std::vector<bool> visible;
    std::vector<int> column;
  } keys;
  const platform::FieldResult result = platform::field_input(console, keys, field_at(25, 71, 10, 0x70));
  EXPECT_EQ(result.text, "abcdefghijkl");
  // Ten cells show the last 9 of the 12 characters, "d" to "l", and a blank at column 80.
  EXPECT_EQ(screen_text(25, 71, 1, 10), "defghijkl ");
  EXPECT_EQ(attr_at(25, 80), 0x70);
  EXPECT_EQ(screen_text(24, 71, 1, 10), std::string(10, ' '));  // nothing scrolled up
  EXPECT_EQ(attr_at(24, 80), 0x1E);
  EXPECT_EQ(keys.column.front(), 71);
  EXPECT_EQ(keys.column.back(), 80);  // the last cell, with the field full
  // The field shows the cursor while it waits, although it was hidden before the call.
  EXPECT_EQ(std::count(keys.visible.begin(), keys.visible.end(), false), 0);
  EXPECT_EQ(console.row(), 3);
  EXPECT_EQ(console.column(), 4);
  EXPECT_EQ(console.attribute(), 0x1E);
  EXPECT_FALSE(console.cursor_visible());
}

TEST_F(ConsoleTest, AFieldOffThePageIsAnError) {
  // Enter would end an accepted field at once, so the errors below come from its position.
  testing_support::ScriptedKeys keys("\r");
  // Ten cells from column 72 would reach column 81; from column 71 they just fit.
  EXPECT_THROW(platform::field_input(console, keys, field_at(25, 72, 10)), platform::CallError);
  EXPECT_THROW(platform::field_input(console, keys, field_at(26, 1, 1)), platform::CallError);
}

// A keyboard that waits: no key in time is a timeout, the end of its keys
// the end of input; wait_key tells them apart the same way.
TEST_F(ConsoleTest, TimeoutsAreNotTheEndOfInput) {
  // Returns at once without a key and logs the wait asked for, so the test spends no real time;
  // `gone` alone turns a timeout into the end of input.
  struct Waiting final : platform::WaitingKeySource {
    std::optional<platform::Key> next_key() override { return std::nullopt; }
    std::optional<platform::Key> next_key_within(std::chrono::milliseconds wait) override {
      waits.push_back(wait.count());
      return std::nullopt;
    }
    bool ended() const override { return gone; }
    bool take_resize() override { return false; }
    std::vector<long long> waits;
    bool gone = false;
  } keys;
  platform::machine().use_keyboard(&keys);
  platform::Field field = field_at(5, 5, 5);
  field.timeout = std::chrono::milliseconds(1500);
  EXPECT_EQ(platform::field_input(field).end, FieldEnd::timeout);
  // An empty string means that time ran out; nullopt, below, means that no more keys will come.
  EXPECT_EQ(platform::wait_key(std::chrono::milliseconds(20)), std::optional<std::string>(""));
  keys.gone = true;
  EXPECT_EQ(platform::field_input(field).end, FieldEnd::end_of_input);
  EXPECT_EQ(platform::wait_key(std::chrono::milliseconds(20)), std::nullopt);
  EXPECT_EQ(platform::INKEY(), "");
  // In call order: field, wait_key, both again after `gone` is set, then INKEY, which asks with a
  // wait of 0. An ended source is still asked once.
  EXPECT_EQ(keys.waits, (std::vector<long long>{1500, 20, 1500, 20, 0}));
  // `keys` is local to this test, so the machine must drop its pointer before it goes out of
  // scope. A failed EXPECT does not return early, so this line is still reached.
  platform::machine().use_keyboard(nullptr);
}

// Keys at hand (a script): none left is the end of input.
TEST_F(ConsoleTest, WaitKeyEndsWithTheScript) {
  testing_support::ScriptedKeys keys("x");
  platform::machine().use_keyboard(&keys);
  EXPECT_EQ(platform::wait_key(std::chrono::seconds(5)), std::optional<std::string>("x"));
  EXPECT_EQ(platform::wait_key(std::chrono::seconds(5)), std::nullopt);
  platform::machine().use_keyboard(nullptr);
}

}  // namespace
