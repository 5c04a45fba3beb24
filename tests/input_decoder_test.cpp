// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/screen.hpp"
#include "tests/scripted_keys.hpp"
#include <vantwin/platform/error.hpp>
#include <vantwin/platform/line_input/line_input.hpp>
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/terminal/input_decoder.hpp>

using vantwin::platform::InputDecoder;
using vantwin::platform::Key;
using vantwin::platform::KeyKind;

namespace {

// '~' in a script stands for "no byte within the Esc timeout"; the keys
// as the line input acts on them.
std::vector<Key> decode(const std::string& bytes) {
  InputDecoder decoder;
  std::vector<Key> keys;
  for (char b : bytes) {
    if (b == '~') {
      for (Key key : decoder.timeout().keys()) keys.push_back(key);
      continue;
    }
    for (Key key : decoder.feed(static_cast<std::uint8_t>(b)).keys()) keys.push_back(key);
  }
  for (Key key : decoder.timeout().keys()) keys.push_back(key);
  return testing_support::as_line_input_takes(keys);
}

Key ch(std::uint8_t c) { return {KeyKind::character, c}; }
const Key enter{KeyKind::enter}, backspace{KeyKind::backspace}, left{KeyKind::left}, escape{KeyKind::escape};

TEST(InputDecoder, BytesToKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"ascii", "a1 /", {ch('a'), ch('1'), ch(' '), ch('/')}},
      {"enter as CR and LF", "\r\n", {enter, enter}},
      {"backspace as DEL and BS", "\x7f\b", {backspace, backspace}},
      {"left arrow, CSI and SS3", "\x1b[D\x1bOD\x1b[1D", {left, left, left}},
      {"other arrows and keys ignored", "\x1b[A\x1b[C\x1bOB\x1b[1;5D\x1b[15~\x1b[2~x", {ch('x')}},
      {"lone Esc after the timeout", "a\x1b~b", {ch('a'), escape, ch('b')}},
      {"Esc at the end of input", "\x1b", {escape}},
      {"Esc then Enter at once", "xyz\x1b\r", {ch('x'), ch('y'), ch('z'), escape, enter}},
      {"Esc then a digit at once",
       "\x1b"
       "1",
       {escape, ch('1')}},
      {"Esc then a letter at once", "\x1bx!", {escape, ch('x'), ch('!')}},
      {"Esc Esc, then an arrow", "\x1b\x1b[D", {escape, left}},
      {"Esc then a space", "\x1b ", {escape, ch(' ')}},
      {"mouse report consumed whole", "\x1b[M !!z", {ch('z')}},
      {"SGR mouse consumed", "\x1b[<0;10;5Mz", {ch('z')}},
      {"UTF-8 with code page 437 glyphs", "\xc3\xa9\xe2\x95\x90\xc2\xa0", {ch(130), ch(205), ch(255)}},
      {"UTF-8 code page 437 lacks", "\xe2\x82\xac\xf0\x9f\x98\x80q", {ch('q')}},
      {"invalid UTF-8 dropped", "\xc3(\xff\x80\xe2\x95q\xc0\xafz", {ch('('), ch('q'), ch('z')}},
      {"control characters ignored", std::string("\x01\x02\t\x1a\0y", 6), {ch('y')}},
      {"sequence cut short by a timeout", "\x1b[1~z", {ch('z')}},
      {"character cut short by a timeout", "\xc3~\xa9z", {ch('z')}},
      {"sequence cut by a new Esc", "\x1b[1\x1b[Dz", {left, ch('z')}},
      // Keys whose last byte was typed before the table read them whole.
      {"the Linux console's F1", "\x1b[[Az", {ch('z')}},
      {"F1 with an SS3 modifier", "\x1bO5Pz", {ch('z')}},
      {"rxvt's Shift-Ins, ended by $", "\x1b[2$z", {ch('z')}},
      {"Alt-Left from rxvt: Esc, then Left", "ab\x1b\x1b[Dc", {ch('a'), ch('b'), escape, left, ch('c')}},
      {"xterm's Alt-Left edits nothing", "ab\x1b[1;3D", {ch('a'), ch('b')}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

// A C0 control inside an unfinished sequence acts as itself: the sequence
// is dropped, the control is the key it stands for (a paste, a slow link).
TEST(InputDecoder, ControlsInsideSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"Enter right after CSI", "xyz\x1b[\r", {ch('x'), ch('y'), ch('z'), enter}},
      {"Enter inside CSI parameters", "\x1b[1;5\rq", {enter, ch('q')}},
      {"line feed after an intermediate", "\x1b[1 \n", {enter}},
      {"Backspace inside CSI", "\x1b[12\b", {backspace}},
      {"Esc inside CSI starts afresh", "\x1b[2\x1b[D", {left}},
      {"CAN cancels, no key", "\x1b[3\x18z", {ch('z')}},
      {"SUB cancels, no key", "\x1b[\x1az", {ch('z')}},
      {"Enter after SS3", "\x1bO\r", {enter}},
      {"Backspace after SS3", "\x1bO\x08z", {backspace, ch('z')}},
      {"Esc after SS3", "\x1bO\x1b[D", {left}},
      {"a lone Esc after SS3's Esc", "\x1bO\x1b~z", {escape, ch('z')}},
      {"the bytes after the control are typed", "\x1b[\rD", {enter, ch('D')}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

// The decoder with answers due, against hostile streams: the keys as the
// line input takes them and the answers it records. '~' stands for the
// answers' window (or, none due, the Esc wait) running out.
struct Stream {
  const char* name;
  std::string bytes;
  std::string typed;  // the characters the line input gets, 'E' for Esc, '\r' for Enter
  bool fenced;
  int palette_entries;
  const char* version = "";
};

std::string through(vantwin::platform::InputDecoder& decoder, const std::string& bytes) {
  std::vector<Key> keys;
  for (char b : bytes) {
    const auto events = b == '~' ? decoder.timeout() : decoder.feed(static_cast<std::uint8_t>(b));
    for (Key key : events.keys()) keys.push_back(key);
  }
  std::string typed;
  for (Key key : testing_support::as_line_input_takes(keys))
    typed += key.kind == KeyKind::escape ? 'E' : key.kind == KeyKind::enter ? '\r' : static_cast<char>(key.code);
  return typed;
}

int palette_entries(const vantwin::platform::TerminalAnswers& answers) {
  int n = 0;
  for (const auto& entry : answers.palette) n += entry.has_value();
  return n;
}

TEST(InputDecoder, HostileAnswerStreams) {
  const std::string da1 = "\x1b[?64;1;2;6;9;15;18;21;22c";
  std::string cprs;
  for (int i = 0; i < 5000; ++i) cprs += "\x1b[" + std::to_string(i % 60 + 1) + ";" + std::to_string(i % 80 + 1) + "R";
  // clang-format off
  const Stream streams[] = {
      {"an unterminated OSC, then DA1", "\x1b]4;2;rgb:1/2/3" + da1 + "12/31/92\r", "12/31/92\r", true, 0},
      {"two OSC, the first unterminated",
       "\x1b]4;1;rgb:cdcd/0000/0000\x1b]4;2;rgb:1/2/3\a" + da1 + "07-08-2029\r", "07-08-2029\r", true, 1},
      {"DCS without ST", "\x1bP>|XTerm(379)" + da1 + "1\r", "1\r", true, 0},
      {"DCS with ST, then a lone-Esc OSC (rxvt)", "\x1bP>|XTerm(379)\x1b\\\x1b]4;3;rgb:1/2/3\x1b\x1b[?6c9", "9", true, 1,
       "XTerm(379)"},
      {"an Esc typed while answers are due, at the window's end", "\x1b~1", "E1", false, 0},
      {"Esc ] alone: Alt-]", "\x1b]~", "E]", false, 0},
      {"ESC [ alone, then the window ends", "\x1b[~2", "2", false, 0},
      {"an OSC cut short by the window", "\x1b]4;3;rgb:cd~3", "3", false, 0},
      {"an OSC cut by Enter", "\x1b]4;3;rgb:cd\r", "\r", false, 0},
      {"5,000 cursor reports, two of them due", cprs + da1 + "4", "4", true, 0},
      {"100 KB of OSC", "\x1b]4;1;" + std::string(100000, '7') + "\a" + da1 + "5", "5", true, 0},
      {"100 KB of OSC, unterminated", "\x1b]4;1;" + std::string(100000, '7') + da1 + "6", "6", true, 0},
      {"a runaway CSI", "\x1b[" + std::string(100000, '8') + "R" + da1 + "7", "7", true, 0},
      {"after the fence a lone Esc is the Esc key again", da1 + "\x1b~8", "E8", true, 0},
      {"after the fence Esc ] is Alt-]", da1 + "\x1b]x", "E]x", true, 0},
  };
  // clang-format on
  for (const Stream& s : streams) {
    vantwin::platform::InputDecoder decoder;
    decoder.expect(2);
    EXPECT_EQ(through(decoder, s.bytes), s.typed) << s.name;
    EXPECT_EQ(decoder.answers().fenced, s.fenced) << s.name;
    EXPECT_EQ(palette_entries(decoder.answers()), s.palette_entries) << s.name;
    EXPECT_EQ(decoder.answers().version, s.version) << s.name;
  }
}

// Answers after recording stopped are taken out, never typed nor recorded;
// random bytes among answers give no more keys than bytes.
TEST(InputDecoder, LateAnswersAndNoise) {
  vantwin::platform::InputDecoder decoder;
  decoder.expect(1);
  decoder.stop_recording();
  EXPECT_EQ(through(decoder, "\x1b]4;3;rgb:1/2/3\a\x1b[5;5R\x1b[?6cx"), "x");
  EXPECT_FALSE(decoder.answers().fenced);
  EXPECT_FALSE(decoder.expecting());
  std::uint32_t seed = 29;
  for (int run = 0; run < 50; ++run) {
    vantwin::platform::InputDecoder noisy;
    noisy.expect(2);
    std::size_t keys = 0, bytes = 0;
    for (int i = 0; i < 4000; ++i, ++bytes) {
      seed = seed * 1103515245 + 12345;
      keys += noisy.feed(static_cast<std::uint8_t>(seed >> 16)).keys().size();
    }
    EXPECT_LE(keys, bytes);
  }
}

// The wait after an Esc: ESCDELAY in milliseconds, as ncurses reads it.
TEST(InputDecoder, EscDelay) {
  struct Case {
    const char* value;
    int ms;
  } cases[] = {{nullptr, 30}, {"", 30},         {"100", 100},
               {"0", 0},      {"10000", 10000}, {"10001", 30},
               {"-5", 30},    {"25ms", 30},     {"99999999999999999999", 30}};
  for (const Case& c : cases)
    EXPECT_EQ(vantwin::platform::esc_delay_ms(c.value), c.ms) << (c.value ? c.value : "unset");
}

using testing_support::ScriptedKeys;

class LineInput : public ::testing::Test {
 protected:
  void SetUp() override {
    console.set_background(1);
    console.set_foreground(15);
    console.clear();
    console.locate(20, 14);
  }
  std::string type(const std::string& bytes) {
    ScriptedKeys keys(bytes);
    return vantwin::platform::line_input(console, keys, " DATE FOR THIS REVISION ");
  }
  // The console of a machine of the test's own.
  vantwin::platform::Console& console = (testing_support::fresh_machine(), vantwin::platform::console());
};

// Keys typed at the prompt, the line they give and its echo as the screen
// shows it (in UTF-8).
struct Typing {
  std::string bytes, line, echo;
};

void PrintTo(const Typing& typing, std::ostream* out) { *out << ::testing::PrintToString(typing.bytes); }

class EditingKeys : public LineInput, public ::testing::WithParamInterface<Typing> {};

TEST_P(EditingKeys, GiveTheLineAndItsEcho) {
  const Typing& t = GetParam();
  EXPECT_EQ(type(t.bytes), t.line);
  EXPECT_EQ(testing_support::screen_text(20, 14, 1, 26 + static_cast<int>(t.line.size()) + 2),
            " DATE FOR THIS REVISION ? " + t.echo + "  ");
  EXPECT_EQ(console.row(), 21);
  EXPECT_EQ(console.column(), 1);
}

// clang-format off
const Typing typings[] = {
    {"12/31/92\r", "12/31/92", "12/31/92"},
    {"\r", "", ""},
    {"\x7f\x7f" "ab\r", "ab", "ab"},
    {"abc\x7f" "d\r", "abd", "abd"},
    {"abc\x1b[Dd\r", "abd", "abd"},
    {"abc\x1b~\r", "", ""},
    {"abc\x1b~xy\x1b~\x1b~\r", "", ""},
    {"ab\x1b" "cd\r", "cd", "cd"},  // Esc then letters at once: the line cleared, then typed
    {"12\x1b" "1\r", "1", "1"},
    // The application keypad: digits, '.', the operators and its Enter.
    {"\x1bOq\x1bOr\x1bOm\x1bOs\x1bOq\x1bOm\x1bOq\x1bOy\x1bOy\x1bOs\x1bOM", "12-31-1993", "12-31-1993"},
    {"\x1bOp\x1bOn\x1bOu\x1bOk\x1bOj\x1bOo\x1bOM", "0.5+*/", "0.5+*/"},
    // Glyphs that would end the record's line or the file: not taken.
    {"\xe2\x86\x92" "12-31-1999\r", "12-31-1999", "12-31-1999"},   // → is code 26, the end of file
    {"1\xe2\x99\xaa" "2\xe2\x97\x99" "3\r", "123", "123"},          // ♪ 13, ◙ 10
    // Every other glyph is taken, the control codes' included.
    {"\xc2\xa7" "1\xc2\xb6\r", "\x15" "1\x14", "\xc2\xa7" "1\xc2\xb6"},        // § 21, ¶ 20
    {"\xe2\x99\xa5\xe2\x97\x8b\xe2\x98\xba\xe2\x8c\x82\r", "\x03\x09\x01\x7f", "\xe2\x99\xa5\xe2\x97\x8b\xe2\x98\xba\xe2\x8c\x82"},  // ♥ 3, ○ 9, ☺ 1, ⌂ 127
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(LineInput, EditingKeys, ::testing::ValuesIn(typings));

TEST_F(LineInput, EchoIsInTheConsolesColoursWithTheCursorShown) {
  struct Watch final : vantwin::platform::KeySource {
    std::optional<Key> next_key() override {
      seen_visible = vantwin::platform::console().cursor_visible();
      return step++ == 0 ? Key{KeyKind::character, 'x'} : Key{KeyKind::enter};
    }
    int step = 0;
    bool seen_visible = false;
  } keys;
  vantwin::platform::line_input(console, keys, "P");
  EXPECT_TRUE(keys.seen_visible);
  EXPECT_FALSE(console.cursor_visible());
  EXPECT_EQ(testing_support::attr_at(20, 17), 0x1F);
}

TEST_F(LineInput, AtMost255CharactersWrappingOntoTheNextRows) {
  const std::string many(300, '7');
  // Made in place: GCC 12 under LTO sees a false overflow in a moved temporary.
  std::string kept(255, '7');
  kept.back() = '8';
  // clang-format off
  EXPECT_EQ(type(many + "\x7f" "8\r"), kept);
  // clang-format on
  EXPECT_EQ(testing_support::char_at(20, 40), '7');
  EXPECT_EQ(testing_support::char_at(21, 1), '7');
  // 255 characters from column 40 of row 20 end on row 23, column 54.
  EXPECT_EQ(testing_support::char_at(23, 54), '8');
  EXPECT_EQ(testing_support::char_at(23, 55), ' ');
}

TEST_F(LineInput, EndOfInputBeforeEnterIsError62) {
  try {
    type("12/31");
    FAIL() << "no error";
  } catch (const vantwin::platform::Error& e) {
    EXPECT_EQ(e.number(), 62);
  }
  EXPECT_FALSE(console.cursor_visible());
}

}  // namespace
