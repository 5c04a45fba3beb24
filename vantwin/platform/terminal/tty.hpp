// SPDX-License-Identifier: MIT
#pragma once
// The real terminal on standard output: its size, raw input for as long as
// the program runs, and the signal handling that puts the terminal's own
// mode back on every way out.
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <vantwin/platform/terminal/terminal_size.hpp>

namespace vantwin::platform::tty {

// The window size of the terminal on `fd`, if it is one.
std::optional<TerminalSize> size(int fd);

// "needs a terminal of at least 80x25": the one statement of the page's
// size, for every message that refuses or waits.
std::string page_needed();

// Why standard output will not do (no terminal, one that may not be
// written, one without a size), or nothing when it will. One smaller than
// the page will: the session waits for it to grow.
std::optional<std::string> refusal();

// Standard input is the terminal of standard output: what it answers comes
// in with the keys (not so when the keys come from a pipe).
bool keys_from_terminal();

// The terminal has gone: hung up, or without a size.
bool gone();

// What the signal handlers send (the terminal's own attributes back, its
// cursor shown), and the cursor alone for leaving; prepared before enter().
void prepare_restore(std::string_view restore, std::string_view cursor_shown);
// The same with the restore in parts, joined in place (nothing allocated).
void prepare_restore(std::initializer_list<std::string_view> restore, std::string_view cursor_shown);
// Sends the restore now, as a signal would (after a plain report).
void write_restore();

// Saves the terminal's mode, switches input to raw (no echo, no line
// editing; signals kept) and installs the signal handlers. Returns the
// reason when it cannot, the mode and the handlers left as they were.
std::optional<std::string> enter();

// Puts the terminal's mode back exactly as found (letting typed-ahead keys
// stand) and shows the cursor, unless what was presented last showed it
// already. Safe to call more than once.
void leave(bool cursor_shown = false);

// Raw input again after leave(), handlers and all.
void resume();

// A mode of the terminal's beside its line discipline's (the console's
// keyboard), given back wherever the terminal's mode is (leave, a stop,
// an ending signal) and taken again with it (resume, a continue). Both
// async-signal-safe; one pair, the last set.
void also_switch(void (*give_back)(), void (*take)());
// The fence's answer may still come until `until`: a signal that ends the
// run meanwhile (and swallow_answers) reads the terminal's input away up to
// that answer first, at most until then, so that none of it reaches the
// shell. answers_settled(): it came, or nobody waits for it any more.
void answers_owed_until(std::chrono::steady_clock::time_point until);
void answers_settled();
void swallow_answers();

// The size the page was last presented at: a resize to another shows the
// terminal something else.
void presented_at(TerminalSize shown);

// True once after the terminal may have come to show something other than
// the page as presented: resized to another size on the way, or stopped and
// resumed. Resizes to the size it had change nothing.
bool take_lost();

// Writes all of `bytes`, retrying short writes and interruptions.
void write_all(int fd, std::string_view bytes);

}  // namespace vantwin::platform::tty
