// SPDX-License-Identifier: MIT
// INKEY against what terminals send: the byte strings of their terminfo
// entries (kcuu1, kf13, kLFT5 ...) and those measured in tmux 3.3a and GNU
// screen 4.9 (show-keys in a pane, keys sent with send-keys) and in xterm
// 379 and rxvt-unicode 9.30 (under Xvfb, keys sent with xdotool), with the
// codes the PC keyboard gives for the same keys.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/screen.hpp"
#include "tests/scripted_keys.hpp"
#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/terminal/input_decoder.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace platform = vantwin::platform;
namespace scan = vantwin::platform::scan;
using platform::KeyDialect;

namespace {

// What INKEY gives, key by key, for bytes typed at once, then for each
// further part after the Esc wait has passed.
std::vector<std::string> inkeys(const std::string& bytes, KeyDialect dialect = KeyDialect::common,
                                const char* codeset = "UTF-8", std::vector<std::string> after_waits = {}) {
  platform::InputDecoder decoder(codeset, dialect);
  std::vector<std::string> out;
  auto take = [&out](platform::Key key) { out.push_back(platform::inkey_for(key)); };
  after_waits.insert(after_waits.begin(), bytes);
  for (const std::string& part : after_waits) {
    for (char b : part)
      for (platform::Key key : decoder.feed(static_cast<std::uint8_t>(b)).keys()) take(key);
    for (platform::Key key : decoder.timeout().keys()) take(key);
  }
  return out;
}

std::string ext(std::uint8_t code) { return std::string{'\0', static_cast<char>(code)}; }

struct Sent {
  const char* what;  // the key, and the capability or measurement it comes from
  std::string bytes;
  std::string inkey;
};

void expect_each(const std::vector<Sent>& sent, KeyDialect dialect = KeyDialect::common) {
  for (const Sent& s : sent) EXPECT_EQ(inkeys(s.bytes, dialect), std::vector<std::string>{s.inkey}) << s.what;
}

TEST(Inkey, Xterm) {
  expect_each({
      {"Up, kcuu1", "\x1bOA", ext(scan::up)},
      {"Up, normal cursor mode", "\x1b[A", ext(scan::up)},
      {"Shift-Up, kri", "\x1b[1;2A", ext(scan::up)},
      {"Ctrl-Up, kUP5", "\x1b[1;5A", ext(scan::ctrl_up)},
      {"Alt-Up, kUP3", "\x1b[1;3A", ext(scan::alt_up)},
      {"Ctrl-Down, kDN5", "\x1b[1;5B", ext(scan::ctrl_down)},
      {"Ctrl-Right, kRIT5", "\x1b[1;5C", ext(scan::ctrl_right)},
      {"Ctrl-Left, kLFT5", "\x1b[1;5D", ext(scan::ctrl_left)},
      {"Alt-Left, kLFT3", "\x1b[1;3D", ext(scan::alt_left)},
      {"Alt-Right, kRIT3", "\x1b[1;3C", ext(scan::alt_right)},
      {"Alt-Down, kDN3", "\x1b[1;3B", ext(scan::alt_down)},
      {"Home, khome", "\x1bOH", ext(scan::home)},
      {"End, kend", "\x1bOF", ext(scan::end)},
      {"Ctrl-Home, kHOM5", "\x1b[1;5H", ext(scan::ctrl_home)},
      {"Ctrl-End, kEND5", "\x1b[1;5F", ext(scan::ctrl_end)},
      {"Ins, kich1", "\x1b[2~", ext(scan::insert)},
      {"Shift-Ins, kIC", "\x1b[2;2~", ext(scan::insert)},
      {"Del, kdch1", "\x1b[3~", ext(scan::del)},
      {"Ctrl-Del, kDC5", "\x1b[3;5~", ext(scan::ctrl_del)},
      {"Alt-Del, kDC3", "\x1b[3;3~", ext(scan::alt_del)},
      {"PgUp, kpp", "\x1b[5~", ext(scan::page_up)},
      {"Ctrl-PgUp, kPRV5", "\x1b[5;5~", ext(scan::ctrl_page_up)},
      {"Ctrl-PgDn, kNXT5", "\x1b[6;5~", ext(scan::ctrl_page_down)},
      {"Alt-PgDn, kNXT3", "\x1b[6;3~", ext(scan::alt_page_down)},
      {"F1, kf1", "\x1bOP", ext(scan::f(1))},
      {"F2, kf2", "\x1bOQ", ext(scan::f(2))},
      {"F3, kf3", "\x1bOR", ext(scan::f(3))},
      {"F4, kf4", "\x1bOS", ext(scan::f(4))},
      {"Shift-F1, kf13", "\x1b[1;2P", ext(scan::shift_f(1))},
      {"Ctrl-F1, kf25", "\x1b[1;5P", ext(scan::ctrl_f(1))},
      {"Ctrl-Shift-F1, kf37: Ctrl wins", "\x1b[1;6P", ext(scan::ctrl_f(1))},
      {"Alt-F1, kf49", "\x1b[1;3P", ext(scan::alt_f(1))},
      {"Alt-Shift-F3, kf63: Alt wins", "\x1b[1;4R", ext(scan::alt_f(3))},
      {"F5, kf5", "\x1b[15~", ext(scan::f(5))},
      {"F6, kf6", "\x1b[17~", ext(scan::f(6))},
      {"F7, kf7", "\x1b[18~", ext(scan::f(7))},
      {"F8, kf8", "\x1b[19~", ext(scan::f(8))},
      {"F9, kf9", "\x1b[20~", ext(scan::f(9))},
      {"F10, kf10", "\x1b[21~", ext(scan::f(10))},
      {"Shift-F10, kf22", "\x1b[21;2~", ext(scan::shift_f(10))},
      {"Ctrl-F10, kf34", "\x1b[21;5~", ext(scan::ctrl_f(10))},
      {"Alt-F10, kf58", "\x1b[21;3~", ext(scan::alt_f(10))},
      {"F11, kf11", "\x1b[23~", ext(133)},
      {"Shift-F11, kf23", "\x1b[23;2~", ext(135)},
      {"Ctrl-F11, kf35", "\x1b[23;5~", ext(137)},
      {"Alt-F11, kf59", "\x1b[23;3~", ext(139)},
      {"F12, kf12", "\x1b[24~", ext(134)},
      {"Shift-F12, kf24", "\x1b[24;2~", ext(136)},
      {"Ctrl-F12, kf36", "\x1b[24;5~", ext(138)},
      {"Alt-F12, kf60", "\x1b[24;3~", ext(140)},
      {"Shift-Tab, kcbt", "\x1b[Z", ext(scan::shift_tab)},
      {"keypad 5, kb2", "\x1bOE", ext(scan::centre)},
      {"Ctrl-keypad 5", "\x1b[1;5E", ext(scan::ctrl_centre)},
      {"keypad Enter, kent", "\x1bOM", "\r"},
      {"keypad /, kpDIV", "\x1bOo", "/"},
      {"Ctrl-keypad -", "\x1bO5m", ext(scan::ctrl_keypad_minus)},
      // The application keypad (DECKPAM): what the PC's keypad gives.
      {"keypad 0, application mode", "\x1bOp", "0"},
      {"keypad 9", "\x1bOy", "9"},
      {"keypad .", "\x1bOn", "."},
      {"keypad +", "\x1bOk", "+"},
      {"keypad -", "\x1bOm", "-"},
      {"keypad *", "\x1bOj", "*"},
      {"Alt-keypad Enter", "\x1b\x1bOM", ext(scan::alt_keypad_enter)},
      {"Meta as Alt (xterm's 9)", "\x1b[1;9A", ext(scan::alt_up)},
      {"F1 with an SS3 modifier (modifyFunctionKeys 0)", "\x1bO5P", ext(scan::ctrl_f(1))},
      {"Alt-q, metaSendsEscape", "\x1bq", ext(scan::alt('q'))},
      // Measured, as xterm 379 sends them by default.
      {"Home, normal cursor mode", "\x1b[H", ext(scan::home)},
      {"End, normal cursor mode", "\x1b[F", ext(scan::end)},
      {"Ctrl-keypad 5", "\x1b[1;5E", ext(scan::ctrl_centre)},
      {"keypad 5", "\x1b[E", ext(scan::centre)},
      // In UTF-8 its Alt sets the 8th bit of a Latin-1 character: Alt-q is
      // ñ, the character (metaSendsEscape makes it ESC q).
      {"Alt-q in UTF-8 without metaSendsEscape", "\xc3\xb1", "\xa4"},
  });
  // In the C locale it sends the byte itself: Alt-q 0xF1, Alt-Backspace 0xFF.
  EXPECT_EQ(inkeys("\xf1\xff", KeyDialect::common, "ANSI_X3.4-1968"),
            (std::vector<std::string>{ext(scan::alt('q')), ext(scan::alt_backspace)}));
}

TEST(Inkey, RxvtUnicode) {
  expect_each({
      {"Up, kcuu1", "\x1b[A", ext(scan::up)},
      {"Shift-Up, kUP", "\x1b[a", ext(scan::up)},
      {"Ctrl-Up, kUP5", "\x1bOa", ext(scan::ctrl_up)},
      {"Ctrl-Down, kDN5", "\x1bOb", ext(scan::ctrl_down)},
      {"Ctrl-Right, kRIT5", "\x1bOc", ext(scan::ctrl_right)},
      {"Ctrl-Left, kLFT5", "\x1bOd", ext(scan::ctrl_left)},
      {"Alt-Up: Esc before the key", "\x1b\x1b[A", ext(scan::alt_up)},
      {"Alt-Ctrl-Left: Alt wins", "\x1b\x1bOd", ext(scan::alt_left)},
      {"Home, khome", "\x1b[7~", ext(scan::home)},
      {"End, kend", "\x1b[8~", ext(scan::end)},
      {"Ctrl-Home, kHOM5", "\x1b[7^", ext(scan::ctrl_home)},
      {"Ctrl-End, kEND5", "\x1b[8^", ext(scan::ctrl_end)},
      {"Shift-Del, kDC", "\x1b[3$", ext(scan::del)},
      {"Ctrl-Ins, kIC5", "\x1b[2^", ext(scan::ctrl_insert)},
      {"Ctrl-Shift-Ins, kIC6", "\x1b[2@", ext(scan::ctrl_insert)},
      {"Ctrl-PgUp, kPRV5", "\x1b[5^", ext(scan::ctrl_page_up)},
      {"Ctrl-PgDn, kNXT5", "\x1b[6^", ext(scan::ctrl_page_down)},
      {"F1, kf1", "\x1b[11~", ext(scan::f(1))},
      {"F4, kf4", "\x1b[14~", ext(scan::f(4))},
      {"Shift-F3, kf13", "\x1b[25~", ext(scan::shift_f(3))},
      {"Shift-F10, kf20", "\x1b[34~", ext(scan::shift_f(10))},
      {"Ctrl-F1", "\x1b[11^", ext(scan::ctrl_f(1))},
      {"Ctrl-F10", "\x1b[21^", ext(scan::ctrl_f(10))},
      {"Ctrl-Shift-F3: Ctrl wins", "\x1b[25^", ext(scan::ctrl_f(3))},
      {"Shift-F11", "\x1b[23$", ext(135)},
      {"Ctrl-F12", "\x1b[24^", ext(138)},
      {"Alt-F1", "\x1b\x1b[11~", ext(scan::alt_f(1))},
      {"keypad 5 in application mode, kb2", "\x1bOu", "5"},
      {"Shift-Tab, kcbt", "\x1b[Z", ext(scan::shift_tab)},
      // Measured: Shift-F1 is F11's bytes, Shift-F5 VT220's F15.
      {"Shift-F1, measured: F11", "\x1b[23~", ext(scan::f(11))},
      {"Shift-F5, measured", "\x1b[28~", ext(scan::shift_f(5))},
      {"Alt-Del, measured", "\x1b\x1b[3~", ext(scan::alt_del)},
      {"Alt-1, measured",
       "\x1b"
       "1",
       ext(scan::alt('1'))},
  });
}

TEST(Inkey, LinuxConsole) {
  expect_each(
      {
          {"Up, kcuu1", "\x1b[A", ext(scan::up)},
          {"F1, kf1", "\x1b[[A", ext(scan::f(1))},
          {"F5, kf5", "\x1b[[E", ext(scan::f(5))},
          {"F6, kf6", "\x1b[17~", ext(scan::f(6))},
          {"Shift-F1, kf13", "\x1b[25~", ext(scan::shift_f(1))},
          {"Shift-F3, kf15", "\x1b[28~", ext(scan::shift_f(3))},
          {"Shift-F8, kf20", "\x1b[34~", ext(scan::shift_f(8))},
          {"Home, khome", "\x1b[1~", ext(scan::home)},
          {"End, kend", "\x1b[4~", ext(scan::end)},
          {"keypad 5, kb2", "\x1b[G", ext(scan::centre)},
          {"Del, kdch1", "\x1b[3~", ext(scan::del)},
          {"Shift-Tab, kcbt: Esc and Tab at once", "\x1b\t", ext(scan::alt_tab)},
          {"Alt-x: Esc before the key", "\x1bx", ext(scan::alt('x'))},
      },
      KeyDialect::linux_console);
  // Its F1 in another terminal's reading is F1 too.
  EXPECT_EQ(inkeys("\x1b[[A"), std::vector<std::string>{ext(scan::f(1))});
}

TEST(Inkey, Vt220) {
  expect_each({
      {"F1, kf1", "\x1bOP", ext(scan::f(1))},
      {"F4, kf4", "\x1bOS", ext(scan::f(4))},
      {"F6, kf6", "\x1b[17~", ext(scan::f(6))},
      {"F11, kf11", "\x1b[23~", ext(133)},
      {"F13, kf13", "\x1b[25~", ext(scan::shift_f(3))},
      {"Help (F15), khlp", "\x1b[28~", ext(scan::shift_f(5))},
      {"Do (F16), krdo", "\x1b[29~", ext(scan::shift_f(6))},
      {"F20, kf20", "\x1b[34~", ext(scan::shift_f(10))},
      {"Find, kfnd: Home", "\x1b[1~", ext(scan::home)},
      {"Select, kslt: End", "\x1b[4~", ext(scan::end)},
      {"Backspace, kbs", "\b", "\b"},
  });
}

// Measured: tmux 3.3a sends xterm's forms to a pane whatever the terminal
// outside it, and GNU screen 4.9 passes them on (Ctrl-A is its own).
TEST(Inkey, TmuxAndScreenMeasured) {
  expect_each({
      {"Up", "\x1b[A", ext(scan::up)},
      {"S-Up", "\x1b[1;2A", ext(scan::up)},
      {"C-Up", "\x1b[1;5A", ext(scan::ctrl_up)},
      {"M-Up", "\x1b[1;3A", ext(scan::alt_up)},
      {"C-Left", "\x1b[1;5D", ext(scan::ctrl_left)},
      {"M-Left", "\x1b[1;3D", ext(scan::alt_left)},
      {"Home (khome)", "\x1b[1~", ext(scan::home)},
      {"C-Home", "\x1b[1;5H", ext(scan::ctrl_home)},
      {"End (kend)", "\x1b[4~", ext(scan::end)},
      {"S-End", "\x1b[1;2F", ext(scan::end)},
      {"C-IC", "\x1b[2;5~", ext(scan::ctrl_insert)},
      {"M-DC", "\x1b[3;3~", ext(scan::alt_del)},
      {"C-PPage", "\x1b[5;5~", ext(scan::ctrl_page_up)},
      {"F1", "\x1bOP", ext(scan::f(1))},
      {"S-F1", "\x1b[1;2P", ext(scan::shift_f(1))},
      {"C-F1", "\x1b[1;5P", ext(scan::ctrl_f(1))},
      {"M-F1", "\x1b[1;3P", ext(scan::alt_f(1))},
      {"S-F4", "\x1b[1;2S", ext(scan::shift_f(4))},
      {"C-F5", "\x1b[15;5~", ext(scan::ctrl_f(5))},
      {"M-F5", "\x1b[15;3~", ext(scan::alt_f(5))},
      {"S-F11", "\x1b[23;2~", ext(135)},
      {"C-F12", "\x1b[24;5~", ext(138)},
      {"BTab", "\x1b[Z", ext(scan::shift_tab)},
      {"Tab", "\t", "\t"},
      {"M-q", "\x1bq", ext(16)},
      {"M-Q", "\x1bQ", ext(16)},
      {"M-1",
       "\x1b"
       "1",
       ext(120)},
      {"C-a", "\x01", "\x01"},
      {"M-Enter", "\x1b\r", ext(scan::alt_enter)},
      {"M-BSpace", "\x1b\x7f", ext(scan::alt_backspace)},
      {"Escape", "\x1b", "\x1b"},
  });
}

// The keys of the main block, and what the PC gives where a terminal
// sends plain bytes.
TEST(Inkey, CharactersAndControls) {
  expect_each({
      {"a letter", "a", "a"},
      {"UTF-8 é as code 130", "\xc3\xa9", "\x82"},
      {"Enter as CR", "\r", "\r"},
      {"Enter as LF", "\n", "\r"},
      {"Backspace as DEL", "\x7f", "\b"},
      {"Ctrl-@ (Ctrl-2 on the PC)", std::string(1, '\0'), ext(scan::ctrl_2)},
      {"Ctrl-Z", "\x1a", "\x1a"},
      {"Alt-Esc: two Escs", "\x1b\x1b", ext(scan::alt_escape)},
      {"Alt-Tab", "\x1b\t", ext(scan::alt_tab)},
      {"Alt-=", "\x1b=", ext(131)},
      {"Alt-/", "\x1b/", ext(53)},
      {"Alt-space: a space, as on the PC", "\x1b ", " "},
      {"Alt-é: no Alt code, é", "\x1b\xc3\xa9", "\x82"},
      {"Alt-Ctrl-A: no code, Ctrl-A", "\x1b\x01", "\x01"},
  });
  // In the C locale a byte from 128 up is Meta on its low 7 bits.
  EXPECT_EQ(inkeys("\xf1\xb1", KeyDialect::common, "ANSI_X3.4-1968"),
            (std::vector<std::string>{ext(scan::alt('q')), ext(scan::alt('1'))}));
  // An Esc, then a key, after the wait: two keys.
  EXPECT_EQ(inkeys("\x1b", KeyDialect::common, "UTF-8", {"x"}), (std::vector<std::string>{"\x1b", "x"}));
  // Three Escs at once: the Esc key, then Alt-Esc.
  EXPECT_EQ(inkeys("\x1b\x1b\x1b"), (std::vector<std::string>{"\x1b", ext(scan::alt_escape)}));
}

// Sequences that are no keys give nothing, and what follows them is typed.
TEST(Inkey, NoKeys) {
  for (const char* bytes : {"\x1b[<0;10;5Mz", "\x1b[M !!z", "\x1b[?1;2cz", "\x1b[99~z", "\x1b[1;2;3Az", "\x1b[1;99Az",
                            "\x1b[2 ~z", "\x1bO$z"})
    EXPECT_EQ(inkeys(bytes), std::vector<std::string>{"z"}) << testing::PrintToString(std::string(bytes));
}

// A special key made by hand with a code no PC key has gives nothing.
TEST(Inkey, NoPcKeyGivesNothing) { EXPECT_EQ(platform::inkey_for({platform::KeyKind::special, 255}), ""); }

// The Linux console's reading where its entry's F1 says so.
TEST(Inkey, TheEntrysF1ChoosesTheDialect) {
  EXPECT_EQ(platform::dialect_of("\x1b[[A"), KeyDialect::linux_console);
  EXPECT_EQ(platform::dialect_of("\x1bOP"), KeyDialect::common);
  EXPECT_EQ(platform::dialect_of(""), KeyDialect::common);
  platform::Surroundings where;
  const auto linux_like = platform::source_from({{"cup", "\x1b[%i%p1%d;%p2%dH"}, {"kf1", "\x1b[[A"}});
  EXPECT_EQ(platform::describe(linux_like, "linux", where).keys, KeyDialect::linux_console);
  EXPECT_EQ(platform::describe(platform::core_source(), "", where).keys, KeyDialect::common);
}

TEST(Inkey, Names) {
  struct Case {
    std::string inkey;
    const char* name;
  } cases[] = {{"", ""},
               {ext(72), "Up"},
               {ext(115), "Ctrl-Left"},
               {ext(152), "Alt-Up"},
               {ext(84), "Shift-F1"},
               {ext(140), "Alt-F12"},
               {ext(16), "Alt-Q"},
               {ext(120), "Alt-1"},
               {ext(3), "Ctrl-2"},
               {"\r", "Enter"},
               {"\x1b", "Esc"},
               {"\x01", "Ctrl-A"},
               {"a", "a"},
               {"\x82", "é"}};
  for (const Case& c : cases) EXPECT_EQ(platform::key_name(c.inkey), c.name) << c.name;
}

// INKEY on the program's keyboard: a source that cannot wait has its keys
// at hand; at the end of input, "" every time.
TEST(Inkey, FromTheKeyboard) {
  testing_support::fresh_machine();
  testing_support::ScriptedKeys keys("\x1b[Bx");
  platform::machine().use_keyboard(&keys);
  EXPECT_EQ(platform::INKEY(), ext(scan::down));
  EXPECT_EQ(platform::wait_key(std::chrono::seconds(5)), "x");
  EXPECT_EQ(platform::INKEY(), "");
  EXPECT_EQ(platform::INKEY(), "");
  EXPECT_FALSE(platform::terminal_resized());
  platform::machine().use_keyboard(nullptr);
}

// A source that waits is asked with the wait, and for resizes.
TEST(Inkey, WaitsOnAWaitingSource) {
  struct Waiting final : platform::WaitingKeySource {
    std::optional<platform::Key> next_key() override { return std::nullopt; }
    std::optional<platform::Key> next_key_within(std::chrono::milliseconds wait) override {
      waits.push_back(wait.count());
      return wait.count() == 0 ? std::nullopt : std::optional(platform::Key{platform::KeyKind::enter});
    }
    bool take_resize() override { return std::exchange(resized, false); }
    std::vector<long long> waits;
    bool resized = true;
  } keys;
  testing_support::fresh_machine();
  platform::machine().use_keyboard(&keys);
  EXPECT_EQ(platform::INKEY(), "");
  EXPECT_EQ(platform::wait_key(std::chrono::milliseconds(250)), "\r");
  EXPECT_EQ(platform::wait_key(std::chrono::milliseconds(-1)), "\r");
  EXPECT_EQ(keys.waits, (std::vector<long long>{0, 250, -1}));
  EXPECT_TRUE(platform::terminal_resized());
  EXPECT_FALSE(platform::terminal_resized());
  platform::machine().use_keyboard(nullptr);
}

}  // namespace
