// SPDX-License-Identifier: MIT
#pragma once
// The program on a real terminal: the adapter presented as it is drawn,
// keys from standard input, and the terminal restored on every way out.
#include <concepts>
#include <functional>
#include <utility>

#include <vantwin/export.hpp>

namespace vantwin::platform {

// Runs `main_line` with the terminal set up; returns the exit status: 2 when
// standard output will not do (no terminal, one opened for reading only,
// one without a size, cursor addressing, or a hardcopy one; one smaller
// than 80x25 is waited for, with a line that says so); the error number
// when the main line ends in an error it did not trap (after the report;
// a checked routine's CallError is also said in words on standard error);
// else 0. An exception of another type gives the terminal back and goes on
// to the caller.
// With `keep_screen` the page starts as the terminal's screen is taken to
// be, so that only what the program changes is drawn over what it shows,
// and the console starts where the terminal's cursor stands (asked before
// anything is drawn, 100 ms at most; else row 1, column 1).
//
// A module started by another on the library (by chain) is handed its
// machine: the keys typed ahead come first to INKEY and the line input,
// and the terminal is not asked again; with `keep_screen` the page, the
// cursor and the console's colours are also the last module's, so that
// closing a window puts its cells back and a repaint draws them. Without
// it (or when nothing valid was handed on) the adapter starts at power-on.
VANTWIN_EXPORT int run_on_terminal(void (*main_line)(), bool keep_screen = false);

// Whether the module before handed its machine on (it chained to this
// program, and nothing has taken it yet): a module that draws anew when
// started on its own keeps the screen then with
// run_on_terminal(main_line, machine_handed_on()).
VANTWIN_EXPORT bool machine_handed_on();

// How a session ended.
struct SessionResult {
  int exit_status = 0;   // what run_on_terminal returns: 0, 2, or the error number
  int error_number = 0;  // the error the main line did not trap (7: out of memory); 0 if none
  bool refused = false;  // standard output would not do (exit status 2); the main line never ran
  // The exit status, so that `return run_on_terminal(...)` ends main with it.
  operator int() const noexcept { return exit_status; }
};

// The same for any callable (a lambda that captures, a bound member, a
// std::function), with the result spelled out.
VANTWIN_EXPORT SessionResult run_session(const std::function<void()>& main_line, bool keep_screen = false);

// run_on_terminal for a callable that is not a plain function: a plain
// function still gets the int of the form above.
template <std::invocable F>
SessionResult run_on_terminal(F&& main_line, bool keep_screen = false) {
  return run_session(std::function<void()>(std::forward<F>(main_line)), keep_screen);
}

// Presents the page as it stands and gives the terminal back in its own
// mode, its colours and cursor the console's: what a hand-over needs (the
// chain does this itself). Nothing while no session runs.
VANTWIN_EXPORT void leave_terminal();

// Takes the terminal back after leave_terminal (when the hand-over failed).
VANTWIN_EXPORT void resume_terminal();

}  // namespace vantwin::platform
