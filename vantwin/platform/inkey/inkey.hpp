// SPDX-License-Identifier: MIT
#pragma once
// INKEY, as the old BASIC modules read the keyboard: it never waits, and
// gives "" when no key is typed, one code page 437 character for a
// character key (Enter 13, Backspace 8, Esc 27, Tab 9, Ctrl-A 1 ...), or
// two, NUL and the PC keyboard's extended code, for every other key:
//
//   INKEY() == std::string("\0H", 2)  // Up: NUL, 72
//   INKEY()[1] == scan::ctrl_left     // 115
//
// The extended codes are the IBM PC BIOS's (below, in `scan`). Where a
// combination has none on the PC, the key comes without the modifier that
// lacks one, Alt first, then Ctrl, then Shift (Shift with the cursor keys
// gives their plain codes, as on the PC). Alt reaches the program where the
// terminal sends it: as an Esc just before the key (every terminal
// measured, xterm with metaSendsEscape), as a modifier parameter (xterm's
// CSI 1;3A), or as the 8th bit of an ASCII byte in the C locale.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vantwin/export.hpp>
#include <vantwin/platform/machine/keys.hpp>

namespace vantwin::platform {

// The key typed, if one was: "", a character, or NUL and an extended code.
// At the end of input (keys from a pipe) always "".
VANTWIN_EXPORT std::string INKEY();

// INKEY after waiting up to `wait` for a key (a negative wait: for as long
// as it takes); "" when none came in time, and no string at all at the end
// of input (keys from a pipe that closed, a script that ran out), so that
// a loop can end there:
//
//   while (const auto key = wait_key(std::chrono::seconds(1))) {
//     if (key->empty()) { show_the_time(); continue; }  // a second, no key
//     ...
//   }
//
// The page is shown on the terminal while it waits.
VANTWIN_EXPORT std::optional<std::string> wait_key(std::chrono::milliseconds wait);

// True once after the terminal was resized to another size. The page stays
// 80x25 and is repainted by the session on its own: a module needs this
// only to do something of its own about it. Never true without a terminal.
VANTWIN_EXPORT bool terminal_resized();

// Shows the page for `wait` and lets it go by, taking no key: whatever is
// typed meanwhile stays for INKEY, the line input or the next module. A
// keyboard that cannot wait (a test's script) lets no time pass.
VANTWIN_EXPORT void pass_time(std::chrono::milliseconds wait);

// What INKEY gives for `key`.
VANTWIN_EXPORT std::string inkey_for(const Key& key);

// A name for what INKEY gave: "Up", "Ctrl-F1", "Alt-Q", "Enter", "Ctrl-A",
// a character as it shows in UTF-8 ("a", "é" for 130), "" for "".
VANTWIN_EXPORT std::string key_name(std::string_view inkey);

// The extended codes: the second character of INKEY after NUL.
namespace scan {
inline constexpr std::uint8_t alt_escape = 1, ctrl_2 = 3, alt_backspace = 14, shift_tab = 15, alt_enter = 28;
inline constexpr std::uint8_t home = 71, up = 72, page_up = 73, left = 75, centre = 76, right = 77, end = 79, down = 80,
                              page_down = 81, insert = 82, del = 83;
inline constexpr std::uint8_t ctrl_left = 115, ctrl_right = 116, ctrl_end = 117, ctrl_page_down = 118, ctrl_home = 119,
                              ctrl_page_up = 132, ctrl_up = 141, ctrl_centre = 143, ctrl_down = 145, ctrl_insert = 146,
                              ctrl_del = 147, ctrl_tab = 148;
inline constexpr std::uint8_t alt_home = 151, alt_up = 152, alt_page_up = 153, alt_left = 155, alt_right = 157,
                              alt_end = 159, alt_down = 160, alt_page_down = 161, alt_insert = 162, alt_del = 163,
                              alt_tab = 165;
// Keypad keys with Ctrl and Alt (plain, they are the characters / * - +).
inline constexpr std::uint8_t ctrl_keypad_minus = 142, ctrl_keypad_plus = 144, ctrl_keypad_slash = 149,
                              ctrl_keypad_star = 150, alt_keypad_slash = 164, alt_keypad_star = 55,
                              alt_keypad_minus = 74, alt_keypad_plus = 78, alt_keypad_enter = 166;

// F1-F12 (n = 1 to 12), plain and with Shift, Ctrl or Alt: F1 59 ... F10
// 68, F11 133, F12 134; Shift-F1 84, Ctrl-F1 94, Alt-F1 104 ...
constexpr std::uint8_t f(int n) { return static_cast<std::uint8_t>(n <= 10 ? 58 + n : 122 + n); }
constexpr std::uint8_t shift_f(int n) { return static_cast<std::uint8_t>(n <= 10 ? 83 + n : 124 + n); }
constexpr std::uint8_t ctrl_f(int n) { return static_cast<std::uint8_t>(n <= 10 ? 93 + n : 126 + n); }
constexpr std::uint8_t alt_f(int n) { return static_cast<std::uint8_t>(n <= 10 ? 103 + n : 128 + n); }

// Alt with a key of the main block, by its character on a US keyboard
// (shifted or not: Alt-Q and Alt-q are 16): letters by keyboard row (Q 16
// ... P 25, A 30 ... L 38, Z 44 ... M 50), digits 1-9, 0 as 120-129, - 130,
// = 131, [ 26, ] 27, ; 39, ' 40, ` 41, \ 43, , 51, . 52, / 53; 0 for a
// character with no Alt code.
VANTWIN_EXPORT std::uint8_t alt(char key);
}  // namespace scan

}  // namespace vantwin::platform
