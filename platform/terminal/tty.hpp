// SPDX-License-Identifier: MIT
#pragma once
// The real terminal on standard output: its size, raw input for as long as
// the program runs, and the signal handling that puts the terminal's own
// mode back on every way out.
#include <optional>
#include <string>
#include <string_view>

#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace vantwin::platform::tty {

// The window size of the terminal on `fd`, if it is one.
std::optional<TerminalSize> size(int fd);

// Why standard output will not do (no terminal, or one smaller than the
// page), or nothing when it will.
std::optional<std::string> refusal();

// What puts this terminal's attributes back and shows its cursor, sent by
// the signal handlers and on leaving; prepared before enter().
void prepare_restore(std::string_view attributes_off, std::string_view cursor_shown);

// Saves the terminal's mode, switches input to raw (no echo, no line
// editing; signals kept) and installs the signal handlers. Returns the
// reason when it cannot.
std::optional<std::string> enter();

// Puts the terminal's mode back exactly as found (letting typed-ahead keys
// stand) and shows the cursor. Safe to call more than once.
void leave();

// Raw input again after leave(), handlers and all.
void resume();

// True once after the terminal was resized or the program resumed.
bool take_repaint();

// Writes all of `bytes`, retrying short writes and interruptions.
void write_all(int fd, std::string_view bytes);

}  // namespace vantwin::platform::tty
