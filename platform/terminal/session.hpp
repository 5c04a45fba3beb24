// SPDX-License-Identifier: MIT
#pragma once
// The program on a real terminal: the adapter presented as it is drawn,
// keys from standard input, and the terminal restored on every way out.
#include "platform/runtime/error.hpp"

namespace platform {

// Runs `main_line` with the terminal set up; returns the exit status (2 when
// standard output is no terminal of at least 80x25; the error number when
// the main line ends in an error it did not trap).
// With `keep_screen` the page starts as the terminal's screen is taken to
// be, so that only what the program changes is drawn over what it shows.
int run_on_terminal(void (*main_line)(), bool keep_screen = false);

// Presents the page as it stands and restores the terminal, leaving its
// colours and cursor the console's; for the hand-over and the end.
void leave_terminal();

// Takes the terminal back after leave_terminal (when the hand-over failed).
void resume_terminal();

}  // namespace platform
