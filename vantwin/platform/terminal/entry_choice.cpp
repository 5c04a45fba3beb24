// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include <vantwin/platform/terminal/charset.hpp>
#include <vantwin/platform/terminal/entry_choice.hpp>
#include <vantwin/platform/terminal/terminfo.hpp>

namespace vantwin::platform {
namespace {

// The entries that describe each multiplexer, tried in order, whatever
// TERM says inside it.
struct MultiplexerEntries {
  Multiplexer which;
  const char* name;
  std::array<const char*, 2> entries;
};
constexpr MultiplexerEntries multiplexer_entries[] = {
    {Multiplexer::tmux, "tmux", {"tmux-256color", "screen-256color"}},
    {Multiplexer::screen, "GNU screen", {"screen-256color", "screen"}},
};

// Empty only outside a listed multiplexer. Inside one there is always an answer, so chosen_entry
// never falls back to TERM's own entry there.
std::optional<ChosenEntry> multiplexer_entry(const Surroundings& where) {
  for (const MultiplexerEntries& m : multiplexer_entries) {
    if (m.which != where.multiplexer) continue;
    // A hardcopy entry is passed over as if it were missing. In tmux without a usable
    // tmux-256color, the choice is screen-256color, labelled "tmux (screen-256color)".
    for (const char* entry : m.entries)
      if (auto found = terminfo_source(entry); found && !found->hardcopy)
        return ChosenEntry{entry, *found, std::string(m.name) + " (" + entry + ")"};
    return ChosenEntry{"", core_source(), std::string(m.name) + " (core)"};
  }
  return std::nullopt;
}

// The parent of process `pid`, from /proc (0 when it cannot be read).
long parent_of(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name stands in parentheses and may itself hold spaces or a ')', so the fields are
  // counted from the last one: "12 (a) b) S 7" gives state S and parent 7. A file that could not
  // be read leaves the line empty and ends here too.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  long parent = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return 0;
  return parent;
}

// Far more ancestors than a shell in a multiplexer in another has; the walk
// stops there should /proc loop.
constexpr int deepest_ancestry = 64;

bool truecolour_asked(const char* colorterm) {
  const std::string_view ct = colorterm != nullptr ? colorterm : "";
  return ct == "truecolor" || ct == "24bit";
}

}  // namespace

ChosenEntry chosen_entry(const Surroundings& where) {
  if (auto inside = multiplexer_entry(where)) {
    // Only the colour count comes from the outer entry; the strings stay the multiplexer's.
    // Without an entry for the outer name, outer_colours keeps its 0.
    if (where.multiplexer == Multiplexer::screen)
      if (const auto outer = terminfo_source(outer_of_screen_term(where.term))) inside->outer_colours = outer->colors;
    return *inside;
  }
  if (auto found = terminfo_source(where.term)) return ChosenEntry{where.term, *found, where.term};
  // The empty name marks the core. An unset TERM and an empty one are both "" by now, so they
  // share a label.
  return ChosenEntry{
      "", core_source(),
      where.term.empty() ? "core (TERM is not set)" : "core (no terminfo entry for TERM=" + where.term + ")"};
}

bool linux_console(std::string_view entry) { return entry == "linux" || entry.starts_with("linux-"); }

// The dot is required: "screen.xterm-256color" gives "xterm-256color", while "screen-256color" and
// "screen" give "".
std::string outer_of_screen_term(std::string_view term) {
  return term.starts_with("screen.") ? std::string(term.substr(7)) : "";
}

Multiplexer innermost_multiplexer() {
  const char* tmux = std::getenv("TMUX");
  const char* sty = std::getenv("STY");
  // A variable set to nothing counts as unset.
  const bool in_tmux = tmux != nullptr && *tmux != '\0', in_screen = sty != nullptr && *sty != '\0';
  if (in_tmux != in_screen) return in_tmux ? Multiplexer::tmux : Multiplexer::screen;
  // Both flags are equal here, so this leaves only the case where both variables are set, and the
  // pointers below are not null.
  if (!in_tmux) return Multiplexer::none;
  // One inside the other: the nearer ancestor is the one we draw in. TMUX
  // is "socket,server pid,session", STY "pid.tty.host".
  const std::string_view tmux_value = tmux;
  const auto comma = tmux_value.find(',');
  // atol stops at the first character that is no digit: "/tmp/tmux-1000/default,4321,0" gives
  // 4321. Without a comma the result is 0, which the walk never meets because it stops at pid 1.
  const long tmux_pid = comma == std::string_view::npos ? 0 : std::atol(tmux + comma + 1);
  const long screen_pid = std::atol(sty);
  long pid = parent_of(static_cast<long>(::getpid()));
  // Starts at the parent and climbs. A failed read gives 0 and ends the walk just as reaching pid
  // 1 does.
  for (int hop = 0; hop < deepest_ancestry && pid > 1; ++hop, pid = parent_of(pid)) {
    if (pid == tmux_pid) return Multiplexer::tmux;
    if (pid == screen_pid) return Multiplexer::screen;
  }
  return Multiplexer::screen;  // the one with fewer capabilities
}

// A field of Surroundings that a description starts to read must be added here as well, or a
// change in it would pass as no change.
bool same_description(const Surroundings& a, const Surroundings& b) {
  const Reported &x = a.reported, &y = b.reported;
  return a.term == b.term && a.multiplexer == b.multiplexer && a.truecolour_asked == b.truecolour_asked &&
         a.xterm_version == b.xterm_version && a.codeset == b.codeset && x.answered == y.answered &&
         x.primary == y.primary && x.secondary == y.secondary && x.version == y.version && x.palette == y.palette &&
         x.decodes_utf8 == y.decodes_utf8 && a.outside.known == b.outside.known &&
         a.outside.colours_256 == b.outside.colours_256 && a.outside.truecolour == b.outside.truecolour;
}

Surroundings surroundings_for(const char* term, const char* colorterm, Multiplexer multiplexer) {
  Surroundings where;
  where.term = term != nullptr ? term : "";
  where.multiplexer = multiplexer;
  where.truecolour_asked = truecolour_asked(colorterm);
  return where;
}

// The terminal's answers and the outer terminal keep their defaults, as neither can be read from
// the environment.
Surroundings surroundings_from_environment() {
  Surroundings where;
  const char* term = std::getenv("TERM");
  where.term = term != nullptr ? term : "";
  where.multiplexer = innermost_multiplexer();
  where.truecolour_asked = truecolour_asked(std::getenv("COLORTERM"));
  const char* xterm_version = std::getenv("XTERM_VERSION");
  where.xterm_version = xterm_version != nullptr && *xterm_version != '\0';
  where.codeset = charset::from_environment();
  return where;
}

}  // namespace vantwin::platform
