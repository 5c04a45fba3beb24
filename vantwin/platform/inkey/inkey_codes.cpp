// SPDX-License-Identifier: MIT
// The PC keyboard's codes: what INKEY gives for each key, plain and with
// Shift, Ctrl and Alt, as the IBM PC BIOS (enhanced keyboard) gives them.
#include <array>
#include <cstdio>
#include <optional>

#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/machine/cp437.hpp>

namespace vantwin::platform {
namespace {

// What INKEY gives: an extended code after NUL, one character, or nothing.
struct Code {
  // The kind, not the value, tells whether there is a code: a default Code is none, with a value
  // of 0 that means nothing.
  enum class Kind : std::uint8_t { none, extended, character } kind = Kind::none;
  std::uint8_t value = 0;
};
// Both makers take an int so that scan constants and character literals fit alike; the cast keeps
// the low 8 bits, so a code must lie in 0 to 255.
constexpr Code ext(int code) { return {Code::Kind::extended, static_cast<std::uint8_t>(code)}; }
constexpr Code chr(int code) { return {Code::Kind::character, static_cast<std::uint8_t>(code)}; }
// In a table column this marks a combination without a code, which sends code_of() on to the next
// lower modifier.
constexpr Code none{};

// One key with its result for each modifier that can win. The plain column must hold a code, since
// the fallback ends there; the name is what key_name() builds its answer from, so a change to it
// shows in that text.
struct PcRow {
  PcKey key;
  const char* name;
  Code plain, shift, ctrl, alt;
};

// clang-format off
constexpr PcRow pc_rows[] = {
    {PcKey::up, "Up", ext(scan::up), ext(scan::up), ext(scan::ctrl_up), ext(scan::alt_up)},
    {PcKey::down, "Down", ext(scan::down), ext(scan::down), ext(scan::ctrl_down), ext(scan::alt_down)},
    {PcKey::left, "Left", ext(scan::left), ext(scan::left), ext(scan::ctrl_left), ext(scan::alt_left)},
    {PcKey::right, "Right", ext(scan::right), ext(scan::right), ext(scan::ctrl_right), ext(scan::alt_right)},
    {PcKey::home, "Home", ext(scan::home), ext(scan::home), ext(scan::ctrl_home), ext(scan::alt_home)},
    {PcKey::end, "End", ext(scan::end), ext(scan::end), ext(scan::ctrl_end), ext(scan::alt_end)},
    {PcKey::page_up, "PgUp", ext(scan::page_up), ext(scan::page_up), ext(scan::ctrl_page_up), ext(scan::alt_page_up)},
    {PcKey::page_down, "PgDn", ext(scan::page_down), ext(scan::page_down), ext(scan::ctrl_page_down),
     ext(scan::alt_page_down)},
    {PcKey::insert, "Ins", ext(scan::insert), ext(scan::insert), ext(scan::ctrl_insert), ext(scan::alt_insert)},
    {PcKey::del, "Del", ext(scan::del), ext(scan::del), ext(scan::ctrl_del), ext(scan::alt_del)},
    {PcKey::centre, "Keypad-5", ext(scan::centre), ext(scan::centre), ext(scan::ctrl_centre), none},
    {PcKey::f1, "F1", ext(scan::f(1)), ext(scan::shift_f(1)), ext(scan::ctrl_f(1)), ext(scan::alt_f(1))},
    {PcKey::f2, "F2", ext(scan::f(2)), ext(scan::shift_f(2)), ext(scan::ctrl_f(2)), ext(scan::alt_f(2))},
    {PcKey::f3, "F3", ext(scan::f(3)), ext(scan::shift_f(3)), ext(scan::ctrl_f(3)), ext(scan::alt_f(3))},
    {PcKey::f4, "F4", ext(scan::f(4)), ext(scan::shift_f(4)), ext(scan::ctrl_f(4)), ext(scan::alt_f(4))},
    {PcKey::f5, "F5", ext(scan::f(5)), ext(scan::shift_f(5)), ext(scan::ctrl_f(5)), ext(scan::alt_f(5))},
    {PcKey::f6, "F6", ext(scan::f(6)), ext(scan::shift_f(6)), ext(scan::ctrl_f(6)), ext(scan::alt_f(6))},
    {PcKey::f7, "F7", ext(scan::f(7)), ext(scan::shift_f(7)), ext(scan::ctrl_f(7)), ext(scan::alt_f(7))},
    {PcKey::f8, "F8", ext(scan::f(8)), ext(scan::shift_f(8)), ext(scan::ctrl_f(8)), ext(scan::alt_f(8))},
    {PcKey::f9, "F9", ext(scan::f(9)), ext(scan::shift_f(9)), ext(scan::ctrl_f(9)), ext(scan::alt_f(9))},
    {PcKey::f10, "F10", ext(scan::f(10)), ext(scan::shift_f(10)), ext(scan::ctrl_f(10)), ext(scan::alt_f(10))},
    {PcKey::f11, "F11", ext(scan::f(11)), ext(scan::shift_f(11)), ext(scan::ctrl_f(11)), ext(scan::alt_f(11))},
    {PcKey::f12, "F12", ext(scan::f(12)), ext(scan::shift_f(12)), ext(scan::ctrl_f(12)), ext(scan::alt_f(12))},
    {PcKey::tab, "Tab", chr(9), ext(scan::shift_tab), ext(scan::ctrl_tab), ext(scan::alt_tab)},
    {PcKey::enter, "Enter", chr(13), chr(13), chr(10), ext(scan::alt_enter)},
    {PcKey::backspace, "Backspace", chr(8), chr(8), chr(127), ext(scan::alt_backspace)},
    {PcKey::escape, "Esc", chr(27), chr(27), chr(27), ext(scan::alt_escape)},
    {PcKey::keypad_slash, "Keypad-/", chr('/'), chr('/'), ext(scan::ctrl_keypad_slash), ext(scan::alt_keypad_slash)},
    {PcKey::keypad_star, "Keypad-*", chr('*'), chr('*'), ext(scan::ctrl_keypad_star), ext(scan::alt_keypad_star)},
    {PcKey::keypad_minus, "Keypad--", chr('-'), chr('-'), ext(scan::ctrl_keypad_minus), ext(scan::alt_keypad_minus)},
    {PcKey::keypad_plus, "Keypad-+", chr('+'), chr('+'), ext(scan::ctrl_keypad_plus), ext(scan::alt_keypad_plus)},
    {PcKey::keypad_enter, "Keypad-Enter", chr(13), chr(13), chr(10), ext(scan::alt_keypad_enter)},
    // The digits and '.' with NumLock (Alt with them composes a code on the
    // PC, which no terminal sends): the character with any modifier.
    {PcKey::keypad_0, "Keypad-0", chr('0'), chr('0'), none, none},
    {PcKey::keypad_1, "Keypad-1", chr('1'), chr('1'), none, none},
    {PcKey::keypad_2, "Keypad-2", chr('2'), chr('2'), none, none},
    {PcKey::keypad_3, "Keypad-3", chr('3'), chr('3'), none, none},
    {PcKey::keypad_4, "Keypad-4", chr('4'), chr('4'), none, none},
    {PcKey::keypad_5, "Keypad-5", chr('5'), chr('5'), none, none},
    {PcKey::keypad_6, "Keypad-6", chr('6'), chr('6'), none, none},
    {PcKey::keypad_7, "Keypad-7", chr('7'), chr('7'), none, none},
    {PcKey::keypad_8, "Keypad-8", chr('8'), chr('8'), none, none},
    {PcKey::keypad_9, "Keypad-9", chr('9'), chr('9'), none, none},
    {PcKey::keypad_dot, "Keypad-.", chr('.'), chr('.'), none, none},
};

// Alt with the keys of the main block, by their characters on a US
// keyboard, unshifted and shifted.
struct AltRow {
  char plain, shifted;
  std::uint8_t code;
};
// No character and no code stands twice here, and no code is also an extended one in pc_rows, so
// the table can be read both ways: scan::alt() goes from character to code, extended_name() from
// code to character.
constexpr AltRow alt_rows[] = {
    {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122}, {'4', '$', 123}, {'5', '%', 124}, {'6', '^', 125},
    {'7', '&', 126}, {'8', '*', 127}, {'9', '(', 128}, {'0', ')', 129}, {'-', '_', 130}, {'=', '+', 131},
    {'q', 'Q', 16},  {'w', 'W', 17},  {'e', 'E', 18},  {'r', 'R', 19},  {'t', 'T', 20},  {'y', 'Y', 21},
    {'u', 'U', 22},  {'i', 'I', 23},  {'o', 'O', 24},  {'p', 'P', 25},  {'[', '{', 26},  {']', '}', 27},
    {'a', 'A', 30},  {'s', 'S', 31},  {'d', 'D', 32},  {'f', 'F', 33},  {'g', 'G', 34},  {'h', 'H', 35},
    {'j', 'J', 36},  {'k', 'K', 37},  {'l', 'L', 38},  {';', ':', 39},  {'\'', '"', 40}, {'`', '~', 41},
    {'\\', '|', 43}, {'z', 'Z', 44},  {'x', 'X', 45},  {'c', 'C', 46},  {'v', 'V', 47},  {'b', 'B', 48},
    {'n', 'N', 49},  {'m', 'M', 50},  {',', '<', 51},  {'.', '>', 52},  {'/', '?', 53},
};
// clang-format on

// None for a code no PC key has (a Key made by hand, not by the decoder).
const PcRow* row_of(PcKey key) {
  for (const PcRow& row : pc_rows)
    if (row.key == key) return &row;
  return nullptr;
}

// Alt wins over Ctrl, Ctrl over Shift, as in the BIOS; a combination with
// no code falls back to the key without its highest modifier.
Code code_of(const PcRow& row, std::uint8_t mods) {
  // Each pass tries the highest modifier left and drops it when its column is none. Ctrl-Alt with
  // Keypad-5 finds none under Alt, then 143 under Ctrl; Ctrl with Keypad-0 finds none under Ctrl,
  // then the plain '0'.
  for (;;) {
    const Code found = (mods & modifier::alt) != 0     ? row.alt
                       : (mods & modifier::ctrl) != 0  ? row.ctrl
                       : (mods & modifier::shift) != 0 ? row.shift
                                                       : row.plain;
    // With no modifier left the plain column is the answer whatever it holds, which also ends the
    // loop.
    if (found.kind != Code::Kind::none || mods == 0) return found;
    const std::uint8_t highest = (mods & modifier::alt) != 0    ? modifier::alt
                                 : (mods & modifier::ctrl) != 0 ? modifier::ctrl
                                                                : modifier::shift;
    mods = static_cast<std::uint8_t>(mods & ~highest);
  }
}

std::string text_of(Code code) {
  switch (code.kind) {
    // The braces make a string of exactly two characters; built from a C string it would end at
    // the NUL and come out empty.
    case Code::Kind::extended: return std::string{'\0', static_cast<char>(code.value)};
    case Code::Kind::character: return std::string(1, static_cast<char>(code.value));
    case Code::Kind::none: break;
  }
  return {};
}

// Gives the key to look up in pc_rows, or nothing for a character or control key, whose text
// inkey_for() makes from its code alone.
std::optional<PcKey> pc_key_of(const Key& key) {
  switch (key.kind) {
    case KeyKind::enter: return PcKey::enter;
    case KeyKind::backspace: return PcKey::backspace;
    case KeyKind::left: return PcKey::left;
    case KeyKind::escape: return PcKey::escape;
    // The code is taken as a PcKey unchecked; one without a row is caught later, where row_of()
    // gives null.
    case KeyKind::special: return static_cast<PcKey>(key.code);
    case KeyKind::control:
      // Tab arrives as control 9 but needs its row, because Shift, Ctrl and Alt turn it into the
      // extended codes 15, 148 and 165.
      if (key.code == 9) return PcKey::tab;
      return std::nullopt;
    case KeyKind::character: return std::nullopt;
  }
  return std::nullopt;
}

std::string character_text(const Key& key, bool alt) {
  // The Alt table holds ASCII characters only, so higher codes skip it. Alt-q gives NUL and 16;
  // Alt with a space finds 0 and falls through to the plain space, losing the Alt.
  if (alt && key.code < 128)
    if (const std::uint8_t code = scan::alt(static_cast<char>(key.code)); code != 0) return text_of(ext(code));
  return text_of(chr(key.code));
}

// Ctrl-@ (Ctrl-2 on the PC) is the one control with an extended code.
std::string control_text(const Key& key) { return key.code == 0 ? text_of(ext(scan::ctrl_2)) : text_of(chr(key.code)); }

std::string modifiers_name(int mods) {
  std::string name;
  if ((mods & modifier::ctrl) != 0) name += "Ctrl-";
  if ((mods & modifier::alt) != 0) name += "Alt-";
  if ((mods & modifier::shift) != 0) name += "Shift-";
  return name;
}

// The PC key and modifiers whose code is `code`, named.
std::string extended_name(std::uint8_t code) {
  // Plain is searched first, so a code that several columns share gets its shortest name: 72 is
  // both plain and shifted Up and comes out as "Up". The unary plus makes each modifier an int
  // like the 0, as a braced list needs one type.
  for (const int mods : {0, +modifier::shift, +modifier::ctrl, +modifier::alt})
    for (const PcRow& row : pc_rows) {
      const Code c = mods == 0                 ? row.plain
                     : mods == modifier::shift ? row.shift
                     : mods == modifier::ctrl  ? row.ctrl
                                               : row.alt;
      // The kind must match as well as the value: Keypad-1 holds the character '1', which is 49,
      // and without the test the extended code 49 (Alt-N) would be named after it.
      if (c.kind == Code::Kind::extended && c.value == code) return modifiers_name(mods) + row.name;
    }
  // Letters are named by their capital, other keys by their unshifted character: 16 gives "Alt-Q",
  // 120 gives "Alt-1".
  for (const AltRow& row : alt_rows)
    if (row.code == code) return std::string("Alt-") + (row.plain >= 'a' && row.plain <= 'z' ? row.shifted : row.plain);
  // This code stands in neither table; control_text() makes it for control 0.
  if (code == scan::ctrl_2) return "Ctrl-2";
  // The longest text, "extended 255", takes 13 bytes with its end.
  char unknown[24];
  std::snprintf(unknown, sizeof unknown, "extended %u", code);
  return unknown;
}

}  // namespace

// 0 can stand for "no code" because no row uses it.
std::uint8_t scan::alt(char key) {
  for (const AltRow& row : alt_rows)
    if (key == row.plain || key == row.shifted) return row.code;
  return 0;
}

// Keys with a row take all their modifiers through code_of(). For the others only Alt with a
// character counts: Shift and Ctrl are not looked at, and a control key drops Alt too, so Alt with
// control 1 gives just character 1.
std::string inkey_for(const Key& key) {
  // Alt may come as an Esc before the key or as a modifier bit; both are merged here so that the
  // tables see one form.
  const bool alt = key.escaped || (key.mods & modifier::alt) != 0;
  const auto mods = static_cast<std::uint8_t>(key.mods | (alt ? modifier::alt : 0));
  if (auto pc = pc_key_of(key)) {
    const PcRow* row = row_of(*pc);
    return row != nullptr ? text_of(code_of(*row, mods)) : std::string{};
  }
  if (key.kind == KeyKind::character) return character_text(key, alt);
  return control_text(key);
}

// Works back from the text alone, so keys that give the same text share a name: Enter and
// Keypad-Enter both give 13, and the earlier row makes it "Enter".
std::string key_name(std::string_view inkey) {
  if (inkey.empty()) return "";
  const auto first = static_cast<std::uint8_t>(inkey[0]);
  // A NUL on its own is no extended code; it goes on to the control names and becomes "Ctrl-@".
  if (first == 0 && inkey.size() > 1) return extended_name(static_cast<std::uint8_t>(inkey[1]));
  // Below 32 only, so that '/' or '5' is named as itself and not as the keypad key with the same
  // character.
  for (const PcRow& row : pc_rows)
    if (row.plain.kind == Code::Kind::character && row.plain.value == first && first < 32) return row.name;
  // Controls without a row of their own count up from '@': 1 gives "Ctrl-A", and 10 gives "Ctrl-J"
  // even when Ctrl-Enter made it.
  if (first < 32) return "Ctrl-" + std::string(1, static_cast<char>('@' + first));
  if (first == 127) return "Ctrl-Backspace";
  return std::string(cp437_utf8(first));  // the character as it shows
}

}  // namespace vantwin::platform
