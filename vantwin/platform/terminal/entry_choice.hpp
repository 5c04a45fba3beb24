// SPDX-License-Identifier: MIT
#pragma once
// Which terminfo entry describes the terminal this program writes to: the
// multiplexer's inside one (the innermost, from the environment and the
// process's ancestry), not the TERM it was given; else TERM's; else the
// core. And where the program runs, as far as it bears on the terminal.
#include <string>
#include <string_view>

#include <vantwin/platform/terminal/answers.hpp>
#include <vantwin/platform/terminal/capability_source.hpp>
#include <vantwin/platform/terminal/tmux_client.hpp>

namespace vantwin::platform {

// The multiplexers whose own rules replace what TERM says inside them.
enum class Multiplexer { none, tmux, screen };

// Where the program runs, as far as it bears on the terminal.
struct Surroundings {
  std::string term;  // TERM; empty when unset
  Multiplexer multiplexer = Multiplexer::none;
  bool truecolour_asked = false;  // COLORTERM=truecolor or 24bit
  bool xterm_version = false;     // XTERM_VERSION is set: xterm itself
  std::string codeset = "UTF-8";  // the locale's character set
  Reported reported;              // what the terminal answered at the start
  OuterTerminal outside;          // inside tmux: the terminal its client draws on
};

// Whether `a` and `b` describe the terminal alike: all that a description
// reads of them agrees (the cursor's place is read by none). Compares in
// place, allocating nothing, so that answers changing nothing cost nothing.
bool same_description(const Surroundings& a, const Surroundings& b);

// Where this program runs, from its environment and locale.
Surroundings surroundings_from_environment();
// The same for a given TERM, COLORTERM and multiplexer in UTF-8 (for tests
// and tools).
Surroundings surroundings_for(const char* term, const char* colorterm, Multiplexer multiplexer);

// The innermost multiplexer of this process, from TMUX and STY (and, when
// both are set, from which of them is the nearer ancestor).
Multiplexer innermost_multiplexer();

// TERM=linux and linux-*: the Linux console.
bool linux_console(std::string_view entry);

// Inside GNU screen, the terminal outside as its TERM names it
// (screen.xterm-256color): what its `term` setting says is no outer one.
std::string outer_of_screen_term(std::string_view term);

// The entry to read, as (name read under, "" for the core; its source; a
// label for messages; the outer entry's colours inside GNU screen): the
// multiplexer's inside one, else TERM's, else the core.
struct ChosenEntry {
  std::string entry;
  CapabilitySource source;
  std::string label;
  int outer_colours = 0;  // inside GNU screen, of the outer entry TERM names
};
ChosenEntry chosen_entry(const Surroundings& where);

}  // namespace vantwin::platform
