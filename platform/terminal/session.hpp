// SPDX-License-Identifier: MIT
#pragma once
// The program on a real terminal: the adapter presented as it is drawn,
// keys from standard input, and the terminal restored on every way out.
#include <vantwin/export.hpp>

namespace vantwin::platform {

// Runs `main_line` with the terminal set up; returns the exit status: 2 when
// standard output will not do (no terminal of at least 80x25 even after a
// second to grow, one opened for reading only, one without cursor
// addressing or a hardcopy one); the error number when the main line ends
// in an error it did not trap; else 0.
// With `keep_screen` the page starts as the terminal's screen is taken to
// be, so that only what the program changes is drawn over what it shows.
VANTWIN_EXPORT int run_on_terminal(void (*main_line)(), bool keep_screen = false);

// Presents the page as it stands and gives the terminal back in its own
// mode, its colours and cursor the console's: what a hand-over needs (the
// chain does this itself). Nothing while no session runs.
VANTWIN_EXPORT void leave_terminal();

// Takes the terminal back after leave_terminal (when the hand-over failed).
VANTWIN_EXPORT void resume_terminal();

}  // namespace vantwin::platform
