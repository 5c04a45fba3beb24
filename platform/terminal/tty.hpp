#pragma once
// The real terminal on standard output: its size, raw input for as long as
// the program runs, and the signal handling that puts the terminal's own
// mode back on every way out.
#include <optional>
#include <string>
#include <string_view>

namespace platform::tty {

struct Size {
  int columns;
  int rows;
};

// The window size of the terminal on `fd`, if it is one.
std::optional<Size> size(int fd);

// Checks that standard output is a terminal of at least 80x25, saves its
// mode, switches input to raw (no echo, no line editing; signals kept) and
// installs the signal handlers. Returns the reason when it cannot.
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

}  // namespace platform::tty
