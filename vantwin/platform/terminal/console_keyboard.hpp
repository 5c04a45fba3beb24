// SPDX-License-Identifier: MIT
#pragma once
// The Linux console's keyboard in key codes (its medium-raw mode) while the
// program has the terminal, so that every key and combination reaches it
// (console_keys.hpp) and Alt-F1 ... switch no consoles; its own mode back
// whenever the terminal's is (the tty's leave and stop, every signal), and
// from the guardian (keyboard_guardian.hpp) when the program is killed.
// Elsewhere, or where the mode cannot be set or guarded, nothing changes:
// the keys are the bytes the terminal sends.
#include <string>

#include <vantwin/platform/terminal/key_code_input.hpp>

namespace vantwin::platform::console_keyboard {

struct Reading {
  KeyCodeInput* keys = nullptr;  // the console's key codes; null: the terminal's bytes
  std::string how;               // in words, for show-keys
};

// On the console on `fd` (the keys' terminal, after tty::enter()): its
// keyboard switched to key codes, guarded, signals from the keyboard off
// (a code is no control character). VANTWIN_CONSOLE_KEYS=bytes keeps the
// bytes. Again after a session ended: the same guardian, taken again.
Reading enter(int fd);

}  // namespace vantwin::platform::console_keyboard
