// SPDX-License-Identifier: MIT
#pragma once
// What no entry says, as measured on the terminals themselves: a table of
// rules, each with its reason, that correct an entry where the program runs
// and as the terminal answered. A terminal's quirk is a row there, not a
// branch in the encoder.
#include <bitset>
#include <cstddef>
#include <string_view>
#include <vector>

#include <vantwin/platform/terminal/capability_source.hpp>
#include <vantwin/platform/terminal/entry_choice.hpp>

namespace vantwin::platform {

// A measured rule as show-keys prints it: its name and its reason.
struct RuleText {
  const char* name;
  const char* reason;
};

// Which of measured_rules() applied (bit i: rule i).
using AppliedRules = std::bitset<32>;

// The measured rules, in the order they are applied.
std::vector<RuleText> measured_rules();

// The rules applied, in order, to `decided` (which holds `read`, the entry
// as read under `entry_name`, "" for the core, its strings checked) where
// the program runs; `term_colours` are those of the outer entry TERM names
// inside GNU screen. Which applied. Assigns no string longer than `read`'s
// or the values below, so that a `decided` with that much room allocates
// nothing.
AppliedRules apply_rules(std::string_view entry_name, const Surroundings& where, const CapabilitySource& read,
                         int term_colours, CapabilitySource& decided);

// What a rule sets that the entry may not have, for describing ahead of the
// answers: the ANSI colours with 16 and 256 entries (as xterm-256color has
// them), and the private mode for Alt as Esc (xterm's metaSendsEscape).
inline constexpr std::string_view granted_setaf =
    "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
inline constexpr std::string_view granted_setab =
    "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
inline constexpr int granted_alt_as_escape = 1036;
// The longest string any rule assigns.
inline constexpr std::size_t longest_granted = 64;

}  // namespace vantwin::platform
