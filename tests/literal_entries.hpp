// SPDX-License-Identifier: MIT
#pragma once
// Terminfo entries written out as literals, as a distribution may ship
// them, so that the tests of the encoder and the capability logic do not
// depend on this machine's database.
#include <string_view>
#include <utility>

#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace testing_support::literal {

using vantwin::platform::CapabilitySource;

inline constexpr const char* setaf_8 = "\x1b[3%p1%dm";
inline constexpr const char* setab_8 = "\x1b[4%p1%dm";
inline constexpr const char* setaf_256 = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
inline constexpr const char* setab_256 = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";

// An xterm-like entry: every string the encoder uses, and `extra` on top.
inline CapabilitySource xterm_like(std::initializer_list<std::pair<std::string_view, std::string_view>> extra = {}) {
  CapabilitySource s = vantwin::platform::source_from({
      {"cup", "\x1b[%i%p1%d;%p2%dH"},
      {"hpa", "\x1b[%i%p1%dG"},
      {"vpa", "\x1b[%i%p1%dd"},
      {"cuf", "\x1b[%p1%dC"},
      {"cub", "\x1b[%p1%dD"},
      {"cuu", "\x1b[%p1%dA"},
      {"cud", "\x1b[%p1%dB"},
      {"home", "\x1b[H"},
      {"cr", "\r"},
      {"cuf1", "\x1b[C"},
      {"cub1", "\b"},
      {"cuu1", "\x1b[A"},
      {"cud1", "\n"},
      {"ri", "\x1bM"},
      {"ech", "\x1b[%p1%dX"},
      {"el", "\x1b[K"},
      {"ed", "\x1b[J"},
      {"clear", "\x1b[H\x1b[2J"},
      {"rep", "%p1%c\x1b[%p2%{1}%-%db"},
      {"sgr0", "\x1b[m"},
      {"bold", "\x1b[1m"},
      {"blink", "\x1b[5m"},
      {"setaf", setaf_256},
      {"setab", setab_256},
      {"colors", "256"},
      {"bce", ""},
      {"civis", "\x1b[?25l"},
      {"cnorm", "\x1b[?25h"},
      {"smacs", "\x1b(0"},
      {"rmacs", "\x1b(B"},
      {"acsc", "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
      {"u7", "\x1b[6n"},
  });
  for (const auto& [name, value] : extra) s = vantwin::platform::source_from({{name, value}}, s);
  return s;
}

// Eight colours, no repeat, SO/SI line drawing: a console or screen entry.
inline CapabilitySource eight_colour_like() {
  return xterm_like({{"colors", "8"},
                     {"setaf", setaf_8},
                     {"setab", setab_8},
                     {"rep", ""},
                     {"sgr0", "\x1b[m\x0f"},
                     {"smacs", "\x0e"},
                     {"rmacs", "\x0f"},
                     {"enacs", "\x1b)0"}});
}

inline CapabilitySource screen_like() {
  CapabilitySource s = xterm_like({{"ech", ""},
                                   {"rep", ""},
                                   {"sgr0", "\x1b[m\x0f"},
                                   {"smacs", "\x0e"},
                                   {"rmacs", "\x0f"},
                                   {"enacs", "\x1b(B\x1b)0"}});
  s.bce = false;
  return s;
}

inline CapabilitySource monochrome_like() {
  CapabilitySource s = xterm_like({{"setaf", ""}, {"setab", ""}, {"colors", "0"}, {"ech", ""}, {"rep", ""}});
  s.bce = false;
  return s;
}

// What the rules make of `entry`, read as `name`, outside multiplexers.
inline vantwin::platform::TerminalCaps caps_of(CapabilitySource entry, const char* name = "xterm-256color",
                                               const char* codeset = "UTF-8") {
  vantwin::platform::Surroundings where;
  where.term = name;
  where.codeset = codeset;
  return vantwin::platform::describe(std::move(entry), name, where);
}

}  // namespace testing_support::literal
