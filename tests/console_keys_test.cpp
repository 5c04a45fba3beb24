// SPDX-License-Identifier: MIT
// The Linux console's key codes (medium-raw mode) against the codes the PC
// keyboard's BIOS gives for the same keys, the keys named as QEMU's
// sendkey names them (tests/e2e/console_keyboard.sh types the same list).
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/terminal/console_keys.hpp>
#include <vantwin/platform/terminal/key_code_input.hpp>

namespace platform = vantwin::platform;
namespace scan = vantwin::platform::scan;
using platform::ConsoleKeys;
using platform::Key;
using platform::KeyKind;

namespace {

// The kernel's key codes by QEMU's names.
const std::map<std::string, std::uint8_t> codes = {
    {"esc", 1},
    {"1", 2},
    {"2", 3},
    {"6", 7},
    {"minus", 12},
    {"backspace", 14},
    {"tab", 15},
    {"q", 16},
    {"w", 17},
    {"y", 21},
    {"bracket_left", 26},
    {"bracket_right", 27},
    {"ret", 28},
    {"ctrl", 29},
    {"a", 30},
    {"shift", 42},
    {"z", 44},
    {"x", 45},
    {"shift_r", 54},
    {"alt", 56},
    {"spc", 57},
    {"caps_lock", 58},
    {"f1", 59},
    {"f10", 68},
    {"num_lock", 69},
    {"kp_7", 71},
    {"kp_8", 72},
    {"kp_5", 76},
    {"kp_1", 79},
    {"kp_3", 81},
    {"kp_0", 82},
    {"kp_decimal", 83},
    {"kp_subtract", 74},
    {"c", 46},
    {"backslash", 43},
    {"f11", 87},
    {"f12", 88},
    {"kp_enter", 96},
    {"ctrl_r", 97},
    {"kp_divide", 98},
    {"alt_r", 100},
    {"home", 102},
    {"up", 103},
    {"pgup", 104},
    {"left", 105},
    {"right", 106},
    {"end", 107},
    {"down", 108},
    {"pgdn", 109},
    {"insert", 110},
    {"delete", 111},
    {"sysrq", 99},
};

// The bytes a sendkey of `combo` ("ctrl-alt-f1") makes: the keys pressed
// in order, released the other way round.
std::string bytes_of(const std::string& combo) {
  std::vector<std::uint8_t> held;
  std::stringstream parts(combo);
  for (std::string part; std::getline(parts, part, '-');) held.push_back(codes.at(part.empty() ? "minus" : part));
  std::string bytes;
  for (std::uint8_t code : held) bytes += static_cast<char>(code);
  for (auto it = held.rbegin(); it != held.rend(); ++it) bytes += static_cast<char>(*it | 0x80);
  return bytes;
}

// What INKEY gives for each key the bytes complete.
std::vector<std::string> inkeys(ConsoleKeys& keys, const std::string& bytes) {
  std::vector<std::string> out;
  for (char b : bytes)
    if (auto key = keys.feed(static_cast<std::uint8_t>(b))) out.push_back(platform::inkey_for(*key));
  return out;
}

std::vector<std::string> typed(const std::vector<std::string>& combos, ConsoleKeys keys = ConsoleKeys()) {
  std::string bytes;
  for (const std::string& combo : combos) bytes += bytes_of(combo);
  return inkeys(keys, bytes);
}

std::string ext(std::uint8_t code) { return std::string{'\0', static_cast<char>(code)}; }

struct Typed {
  const char* combo;
  std::string inkey;
};

// The 32 keys the console's bytes lose or share, each alone.
const std::vector<Typed> the_32_keys = {
    {"f1", ext(scan::f(1))},
    {"shift-f1", ext(scan::shift_f(1))},
    {"ctrl-f1", ext(scan::ctrl_f(1))},
    {"alt-f1", ext(scan::alt_f(1))},
    {"f10", ext(scan::f(10))},
    {"shift-f10", ext(scan::shift_f(10))},
    {"ctrl-f10", ext(scan::ctrl_f(10))},
    {"alt-f10", ext(scan::alt_f(10))},
    {"f11", ext(133)},
    {"f12", ext(134)},
    {"shift-f12", ext(136)},
    {"ctrl-f12", ext(138)},
    {"alt-f12", ext(140)},
    {"up", ext(scan::up)},
    {"ctrl-up", ext(scan::ctrl_up)},
    {"alt-up", ext(scan::alt_up)},
    {"left", ext(scan::left)},
    {"ctrl-left", ext(scan::ctrl_left)},
    {"alt-left", ext(scan::alt_left)},
    {"ctrl-right", ext(scan::ctrl_right)},
    {"home", ext(scan::home)},
    {"ctrl-home", ext(scan::ctrl_home)},
    {"ctrl-end", ext(scan::ctrl_end)},
    {"ctrl-pgdn", ext(scan::ctrl_page_down)},
    {"insert", ext(scan::insert)},
    {"delete", ext(scan::del)},
    {"ctrl-delete", ext(scan::ctrl_del)},
    {"shift-tab", ext(scan::shift_tab)},
    {"ctrl-tab", ext(scan::ctrl_tab)},
    {"alt-x", ext(scan::alt('x'))},
    {"alt-ret", ext(scan::alt_enter)},
    {"ctrl-a", "\x01"},
};

TEST(ConsoleKeys, TheBiosCodesForThe32Keys) {
  for (const Typed& t : the_32_keys) EXPECT_EQ(typed({t.combo}), std::vector<std::string>{t.inkey}) << t.combo;
}

TEST(ConsoleKeys, EveryModifierAndKeyOfTheMainBlock) {
  const std::vector<Typed> cases = {
      {"a", "a"},
      {"shift-a", "A"},
      {"shift_r-1", "!"},
      {"ctrl-z", "\x1a"},
      {"ctrl_r-a", "\x01"},
      {"ctrl-2", ext(scan::ctrl_2)},
      {"ctrl-6", "\x1e"},
      {"ctrl-minus", "\x1f"},
      {"ctrl-bracket_left", "\x1b"},
      {"ctrl-1", "1"},  // no control on the PC: the key without Ctrl
      {"alt-a", ext(30)},
      {"alt-shift-a", ext(30)},
      {"alt-ctrl-a", ext(30)},  // Alt wins, as in the BIOS
      {"alt-1", ext(120)},
      {"alt_r-q", ext(16)},  // no AltGr character in the US layout: right Alt is Alt
      {"alt-spc", " "},
      {"ret", "\r"},
      {"ctrl-ret", "\n"},
      {"backspace", "\b"},
      {"ctrl-backspace", "\x7f"},
      {"alt-backspace", ext(scan::alt_backspace)},
      {"esc", "\x1b"},
      {"alt-esc", ext(scan::alt_escape)},
      {"tab", "\t"},
      {"shift-up", ext(scan::up)},  // Shift with a cursor key: the plain code, as on the PC
      {"ctrl-shift-f1", ext(scan::ctrl_f(1))},
      {"alt-shift-f1", ext(scan::alt_f(1))},
      {"kp_divide", "/"},
      {"ctrl-kp_divide", ext(scan::ctrl_keypad_slash)},
      {"alt-kp_subtract", ext(scan::alt_keypad_minus)},
      {"kp_enter", "\r"},
      {"alt-kp_enter", ext(scan::alt_keypad_enter)},
      {"sysrq", ""},
  };
  for (const Typed& t : cases)
    EXPECT_EQ(typed({t.combo}), t.inkey.empty() ? std::vector<std::string>{} : std::vector<std::string>{t.inkey})
        << t.combo;
}

TEST(ConsoleKeys, TheLineInputsEditingKeysAsTheTerminalDecoderGivesThem) {
  ConsoleKeys keys;
  std::vector<Key> got;
  for (const char* combo : {"ret", "backspace", "left", "esc", "tab", "kp_enter"})
    for (char b : bytes_of(combo))
      if (auto key = keys.feed(static_cast<std::uint8_t>(b))) got.push_back(*key);
  EXPECT_EQ(got, (std::vector<Key>{{KeyKind::enter},
                                   {KeyKind::backspace},
                                   {KeyKind::left},
                                   {KeyKind::escape},
                                   {KeyKind::control, 9},
                                   {KeyKind::enter}}));
}

TEST(ConsoleKeys, TheLocksAsThePcHasThem) {
  struct Case {
    const char* what;
    std::vector<std::string> combos;
    std::vector<std::string> inkeys;
  };
  const std::vector<Case> cases = {
      {"CapsLock: letters shifted", {"caps_lock", "a", "shift-a", "1"}, {"A", "a", "1"}},
      {"CapsLock twice: off", {"caps_lock", "caps_lock", "a"}, {"a"}},
      {"NumLock off: the cursor keys",
       {"kp_7", "kp_5", "kp_decimal"},
       {ext(scan::home), ext(scan::centre), ext(scan::del)}},
      {"NumLock on: digits", {"num_lock", "kp_7", "kp_decimal"}, {"7", "."}},
      {"NumLock on, Shift: the cursor keys", {"num_lock", "shift-kp_8"}, {ext(scan::up)}},
      {"NumLock off, Shift: digits", {"shift-kp_8"}, {"8"}},
      {"Ctrl with the keypad: its cursor keys", {"num_lock", "ctrl-kp_7"}, {ext(scan::ctrl_home)}},
  };
  for (const Case& c : cases) EXPECT_EQ(typed(c.combos), c.inkeys) << c.what;
}

TEST(ConsoleKeys, AltWithKeypadDigitsTypesThatCode) {
  ConsoleKeys keys;
  // Alt held over 1, 3, 0: é (130) when Alt is let go; 0 types nothing.
  const std::string alt = "\x38", alt_up = "\xb8";
  const std::string digits = bytes_of("kp_1") + bytes_of("kp_3") + bytes_of("kp_0");
  EXPECT_EQ(inkeys(keys, alt + digits), std::vector<std::string>{});
  EXPECT_EQ(inkeys(keys, alt_up), std::vector<std::string>{"\x82"});
  EXPECT_EQ(inkeys(keys, alt + bytes_of("kp_0") + alt_up), std::vector<std::string>{});
  EXPECT_EQ(inkeys(keys, bytes_of("alt-a")), std::vector<std::string>{ext(30)});  // and Alt as ever after
}

TEST(ConsoleKeys, ModifiersHeldAndLetGo) {
  ConsoleKeys keys;
  // Both Shifts down, the left one up: still shifted; both up: not.
  EXPECT_EQ(inkeys(keys, "\x2a\x36\xaa\x1e\x9e\xb6\x1e\x9e"), (std::vector<std::string>{"A", "a"}));
  // A key held repeats as presses without releases; releases alone give nothing.
  EXPECT_EQ(inkeys(keys, "\x1e\x1e\x1e\x9e\x9e"), (std::vector<std::string>{"a", "a", "a"}));
  // A code above 127 (three bytes, 0 or 128 first) is no PC key, and the
  // next byte counts afresh.
  EXPECT_EQ(inkeys(keys, std::string("\x00\x81\xff\x1e", 4)), std::vector<std::string>{"a"});
  EXPECT_EQ(inkeys(keys, std::string("\x80\x81\xff\x1e", 4)), std::vector<std::string>{"a"});
}

TEST(ConsoleKeys, AnotherLayoutTypesItsCharactersWithAltAndCtrlByPlace) {
  // A German-like keymap: Y and Z swapped, @ on AltGr-Q.
  platform::Keymap keymap = platform::us_keymap();
  keymap[21] = {'z', 'Z', 0, true};
  keymap[44] = {'y', 'Y', 0, true};
  keymap[16].altgr = '@';
  const ConsoleKeys german(keymap);
  EXPECT_EQ(typed({"y", "shift-y", "alt_r-q", "alt_r-w"}, german), (std::vector<std::string>{"z", "Z", "@", ext(17)}));
  EXPECT_EQ(typed({"ctrl-y"}, german), std::vector<std::string>{"\x1a"});  // the letter the key types
  EXPECT_EQ(typed({"alt-y"}, german), std::vector<std::string>{ext(21)});  // the key's place, as the BIOS
}

TEST(ConsoleKeys, TheKernelKeymapsEntriesAsCharacters) {
  const struct {
    unsigned entry;
    std::uint8_t character;
  } cases[] = {
      {0x0061, 'a'}, {0x0B61, 'a'},  // Latin and a letter (CapsLock acts)
      {0x00E9, 130},                 // é in Latin-1: code page 437's
      {0xF0F1, 164},                 // ñ as a Unicode entry (a console in Unicode mode)
      {0xD0AC, 0},                   // U+20AC: code page 437 has no euro
      {0x0100, 0},   {0x0200, 0},    // F1, a hole
      {0x001B, 0},   {0x007F, 0},    // controls are the PC keys' own
  };
  for (const auto& c : cases) EXPECT_EQ(platform::keymap_character(c.entry), c.character) << std::hex << c.entry;
}

TEST(ConsoleKeys, TheLightsAreToldOfEachLock) {
  std::vector<platform::LockState> told;
  ConsoleKeys keys(platform::us_keymap(), {false, true}, [&](platform::LockState l) { told.push_back(l); });
  inkeys(keys, bytes_of("caps_lock") + bytes_of("num_lock") + bytes_of("a"));
  EXPECT_EQ(told, (std::vector<platform::LockState>{{true, true}, {true, false}}));
  EXPECT_EQ(keys.locks(), (platform::LockState{true, false}));
}

}  // namespace

namespace {

std::vector<int> sent_signals;
void record_signal(int sig) { sent_signals.push_back(sig); }

TEST(ConsoleKeys, TheTerminalsSignalControlsAreSentNotTyped) {
  sent_signals.clear();
  ConsoleKeys keys;
  keys.send_signals({3, 28, 26}, record_signal);
  EXPECT_EQ(inkeys(keys, bytes_of("ctrl-a") + bytes_of("ctrl-c") + bytes_of("ctrl-backslash") + bytes_of("ctrl-z")),
            std::vector<std::string>{"\x01"});
  EXPECT_EQ(sent_signals, (std::vector<int>{SIGINT, SIGQUIT, SIGTSTP}));
  // Without them (the terminal's mode had no signals): keys.
  ConsoleKeys plain;
  EXPECT_EQ(inkeys(plain, bytes_of("ctrl-c")), std::vector<std::string>{"\x03"});
}

TEST(ConsoleKeys, HeldKeysAreForgottenWhenTheKeyboardIsTakenAgain) {
  volatile std::sig_atomic_t retaken = 0;
  ConsoleKeys keys;
  keys.forget_held_when(&retaken);
  EXPECT_EQ(inkeys(keys, "\x1d"), std::vector<std::string>{});  // Ctrl down, then the keyboard away
  retaken = 1;
  EXPECT_EQ(inkeys(keys, bytes_of("a")), std::vector<std::string>{"a"});
  EXPECT_EQ(retaken, 0);
}

}  // namespace

namespace {

// Key codes with the console's answers among them, as they come while the
// start's queries are answered (and after).
struct Decoded {
  std::vector<std::string> inkeys;
  int answers = 0;
};

Decoded through_the_decoder(const std::string& bytes, bool expecting, bool then_timeout = true) {
  ConsoleKeys keys;
  platform::KeyCodeInput input(keys);
  platform::InputDecoder decoder("UTF-8");
  if (expecting) decoder.expect(1);
  Decoded out;
  auto take = [&](const platform::InputEvents& events) {
    for (const platform::InputEvent& e : events)
      if (e.type == platform::InputEvent::Type::key)
        out.inkeys.push_back(platform::inkey_for(e.key));
      else
        ++out.answers;
  };
  for (char b : bytes) take(input.feed(decoder, static_cast<std::uint8_t>(b)));
  if (then_timeout) take(input.timeout(decoder));
  return out;
}

TEST(KeyCodeInput, TheAnswersAreTakenOutAndPressNoKeys) {
  const std::string da1 = "\x1b[?6c", cursor = "\x1b[12;40R";
  const std::string shift_f1 = bytes_of("shift-f1"), a = bytes_of("a");
  // An answer amid keys: taken in, the keys around it as typed; its bytes
  // (? is F5's code, 6 right Shift's) press nothing.
  Decoded d = through_the_decoder(a + cursor + da1 + shift_f1, true);
  EXPECT_EQ(d.inkeys, (std::vector<std::string>{"a", ext(scan::shift_f(1))}));
  EXPECT_EQ(d.answers, 2);
  // ESC is also ] pressed: with its release, or alone after the wait, it is ].
  EXPECT_EQ(through_the_decoder(bytes_of("bracket_right") + a, false).inkeys, (std::vector<std::string>{"]", "a"}));
  EXPECT_EQ(through_the_decoder(bytes_of("bracket_right") + a, true).inkeys, (std::vector<std::string>{"]", "a"}));
  EXPECT_EQ(through_the_decoder("\x1b", false).inkeys, std::vector<std::string>{"]"});
  // An answer come after the queries' time is dropped whole, no keys.
  d = through_the_decoder(da1 + a, false);
  EXPECT_EQ(d.inkeys, std::vector<std::string>{"a"});
  EXPECT_EQ(d.answers, 0);
}

}  // namespace
