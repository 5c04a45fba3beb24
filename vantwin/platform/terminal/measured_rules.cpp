// SPDX-License-Identifier: MIT
#include <iterator>

#include <vantwin/platform/terminal/measured_rules.hpp>

namespace vantwin::platform {
namespace {

// What no entry says, each rule measured where it applies (what shows on
// screen in xterm 379, rxvt-unicode 9.30, mlterm 3.9, st 0.9, kitty 0.26,
// alacritty 0.11, konsole 22.12, gnome-terminal and xfce4-terminal on VTE
// 0.70, lxterminal, qterminal 1.2, foot 1.13, tmux 3.3a, GNU screen 4.9, and
// libvterm); a terminal's quirk is a row here, not a branch in the encoder.
struct Situation {
  // The name and the two references are borrowed from apply_rules' arguments, so a Situation
  // serves only while that call runs. It is const throughout: conditions read it, and changes go
  // to a separate CapabilitySource.
  std::string_view entry;  // the name the entry was read under; "" for the core
  const Surroundings& where;
  const CapabilitySource& source;  // as read
  // Read by the row for GNU screen's colours alone.
  int term_colours;                // of the outer entry TERM names inside GNU screen
};
// One row of the table. The condition is given only the Situation, whose source is the entry as
// read, so what earlier rows changed cannot switch a row on or off. The action gets the running
// result as well, and may build on it or overwrite it. Both are plain function pointers, so a
// row's lambdas can capture nothing and must take all they need from their arguments.
struct Rule {
  const char* name;
  const char* reason;
  bool (*applies)(const Situation&);
  void (*apply)(const Situation&, CapabilitySource&);
};

// Sets the count and both colour strings together, so that the strings fit every index below the
// count. It replaces whatever was there, and so can lower a count as well as raise it. For the
// foreground, index 3 gives SGR 33, index 11 gives 93 (9, then 11 - 8) and index 130 gives
// 38;5;130; the backgrounds are 43, 103 and 48;5;130.
void indexed_colours(CapabilitySource& s, int colors) {
  s.colors = colors;
  s.setaf = granted_setaf;
  s.setab = granted_setab;
}
// Compares whole names, not prefixes: "xterm-256color" is not matched by "xterm" in the list.
bool one_of(std::string_view entry, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (entry == name) return true;
  return false;
}
bool outside_multiplexers(const Situation& s) { return s.where.multiplexer == Multiplexer::none; }
// With whole names only, an xterm-256color entry is left out, and the row that sets 16 colours
// does not lower its count.
bool xterm_family(const Situation& s) {
  return outside_multiplexers(s) && one_of(s.entry, {"xterm", "xterm-new", "xterm-color"});
}
bool on_linux_console(const Situation& s) { return outside_multiplexers(s) && linux_console(s.entry); }
// Answered outside the multiplexers (inside one, the multiplexer answers).
const Reported* answered(const Situation& s) {
  // Points into the caller's Surroundings, or is null when a multiplexer is in between or nothing
  // was answered. Whoever calls this must test for null before reading a field.
  return outside_multiplexers(s) && s.where.reported.answered ? &s.where.reported : nullptr;
}
// The prefixes passed here end in a semicolon, so that a whole number is compared: "24;" does not
// match an answer starting with "240;". Without an answer the result is false.
bool secondary_is(const Situation& s, std::string_view prefix) {
  const Reported* r = answered(s);
  return r != nullptr && std::string_view(r->secondary).starts_with(prefix);
}
// The opening bracket belongs to the prefix, so that a longer name starting with the same letters
// does not match.
bool version_is(const Situation& s, std::string_view prefix) {
  const Reported* r = answered(s);
  return r != nullptr && std::string_view(r->version).starts_with(prefix);
}

// The order matters, since a later row overrides an earlier one. An entry named xterm with
// XTERM_VERSION set first gets 16 colours from the family row, then 256 from xterm's own. Likewise
// the rows that take 24-bit colours away must stay below those that grant them. A row's position
// is also its bit in AppliedRules, so inserting one shifts the bits after it.
constexpr Rule rules[] = {
    {"hardcopy", "setupterm refuses an entry with hc (ncurses 6.4): it prints on paper, and is refused like dumb",
     [](const Situation& s) { return s.source.hardcopy; },
     [](const Situation&, CapabilitySource& s) { s = CapabilitySource{}; }},
    {"tmux",
     "tmux 3.3a erases in the current background and takes ECH and REP, though tmux-256color leaves "
     "them out, and passes a pane's output at once under CSI ? 2026 h: no synchronized update",
     [](const Situation& s) { return s.where.multiplexer == Multiplexer::tmux; },
     [](const Situation&, CapabilitySource& s) {
       // Only a gap is filled here; a string the entry has is kept.
       if (s.ech.empty()) s.ech = "\x1b[%p1%dX";
       // REP repeats the character just printed, so that one counts as the first: for a run of 10
       // the string prints the character and then asks for 9 more.
       if (s.rep.empty()) s.rep = "%p1%c\x1b[%p2%{1}%-%db";
       s.sync.clear();
       s.bce = true;
     }},
    {"tmux's colours",
     "tmux 3.3a maps entry 130 to red and 24-bit brown to red for a client of 8 colours: 256 "
     "colours only where its client's features or entry have them (tmux display-message), "
     "24-bit only with RGB; else 16, where brown is ANSI 3",
     [](const Situation& s) { return s.where.multiplexer == Multiplexer::tmux; },
     [](const Situation& situation, CapabilitySource& s) {
       // The entry's own count plays no part: 256 becomes 16 when the client lacks the colours,
       // and 8 becomes 16 or 256.
       indexed_colours(s, situation.where.outside.colours_256 ? 256 : 16);
     }},
    {"GNU screen's colours",
     "GNU screen 4.9 passes SGR 90-97 behind any terminal and 256 colours only behind one "
     "that takes them, which only a TERM of screen.<outer> names (screen.xterm-256color); "
     "one set by its term command (screen-256color) says nothing of the outside, and behind "
     "an 8-colour one it maps entry 130 to red",
     [](const Situation& s) { return s.where.multiplexer == Multiplexer::screen; },
     [](const Situation& situation, CapabilitySource& s) {
       // Both the outer entry and the current count must reach 256. An outer 256 with a count of 8
       // gives 16, and so does an outer 8 with a count of 256.
       indexed_colours(s, situation.term_colours >= 256 && s.colors >= 256 ? 256 : 16);
     }},
    {"xterm family",
     "every emulator that calls itself xterm takes SGR 90-97 and 100-107 (all measured, and "
     "tmux and GNU screen): bright without bold, which fuses xterm's double lines",
     xterm_family, [](const Situation&, CapabilitySource& s) { indexed_colours(s, 16); }},
    {"xterm itself", "XTERM_VERSION is set by xterm, whose 379 shows 256 colours whatever its TERM says",
     [](const Situation& s) { return xterm_family(s) && s.where.xterm_version; },
     [](const Situation&, CapabilitySource& s) { indexed_colours(s, 256); }},
    {"xterm's Alt",
     "xterm 379 by default (eightBitInput) sends Alt with a key as its 8th bit, in UTF-8 a Latin-1 "
     "letter (Alt-x is U+00F8) that no key can be told from: metaSendsEscape (mode 1036) makes "
     "it Esc and the key, for the session, put back as it was (XTSAVE, XTRESTORE)",
     [](const Situation& s) {
       const Reported* r = answered(s);
       // The variable serves when no answer came. The entry is tested by prefix here, unlike in
       // xterm_family, so xterm-256color gets the mode too.
       return (outside_multiplexers(s) && s.where.xterm_version && s.entry.starts_with("xterm")) ||
              (r != nullptr && std::string_view(r->version).starts_with("XTerm("));
     },
     [](const Situation&, CapabilitySource& s) { s.alt_as_escape = granted_alt_as_escape; }},
    {"mlterm", "mlterm 3.9 shows 256 colours (and SGR 90-97) though its entries say 8",
     [](const Situation& s) {
       // secondary_is makes its own multiplexer check through answered, so only the test by name
       // needs one beside it.
       return (outside_multiplexers(s) && one_of(s.entry, {"mlterm", "mlterm2", "mlterm3"})) || secondary_is(s, "24;");
     },
     [](const Situation&, CapabilitySource& s) { indexed_colours(s, 256); }},
    {"xterm by its version", "XTVERSION XTerm(n): xterm, whose 379 shows 256 colours whatever TERM says",
     [](const Situation& s) {
       const Reported* r = answered(s);
       return r != nullptr && std::string_view(r->version).starts_with("XTerm(");
     },
     [](const Situation&, CapabilitySource& s) { indexed_colours(s, 256); }},
    {"PuTTY by its attributes",
     "DA2 0;136;0 is PuTTY's; 0.78 shows 256 colours (and SGR 90-97) under any TERM (putty, xterm)",
     [](const Situation& s) { return secondary_is(s, "0;136;"); },
     [](const Situation&, CapabilitySource& s) { indexed_colours(s, 256); }},
    {"VTE by its attributes", "DA2 65;...: the VTE terminals, whose 0.70 shows 256 colours under any TERM",
     [](const Situation& s) { return secondary_is(s, "65;"); },
     [](const Situation&, CapabilitySource& s) { indexed_colours(s, 256); }},
    {"a palette of 256 answered",
     "the terminal answered OSC 4 for an entry beyond 15 (130 in PuTTY 0.78, xterm 379, "
     "rxvt-unicode 9.30, st 0.9, mlterm 3.9, VTE 0.70, zutty 0.14): it has 256 colours, whatever "
     "TERM says; each adapter colour then goes as the entry nearest to it (palette.hpp)",
     [](const Situation& s) { return answered(s) != nullptr && answered(s)->palette_256(); },
     [](const Situation&, CapabilitySource& s) { indexed_colours(s, 256); }},
    {"the Linux console's colours",
     "the Linux console (6.1) shows bold as brightness only, lines included, and at most 16 "
     "colours: 38;5;n is not measured right",
     on_linux_console,
     [](const Situation&, CapabilitySource& s) {
       // Set whatever the count, unlike the colours below.
       s.limits.bold_lines = true;
       // Only lowers: 256 becomes 16, while an entry of 8 keeps its count and its own strings. The
       // count tested is the running one, so a 256 granted by an earlier row is brought down as
       // well.
       if (s.colors > 16) indexed_colours(s, 16);
     }},
    {"24-bit asked", "COLORTERM=truecolor or 24bit: the terminal says it takes the adapter's own RGB",
     [](const Situation& s) { return s.where.truecolour_asked; },
     [](const Situation&, CapabilitySource& s) { s.truecolour = true; }},
    {"24-bit by flag",
     "the entry's RGB or Tc flag (ncurses' direct-colour entries, tmux's); sent in the "
     "semicolon form every emulator measured takes",
     [](const Situation& s) { return s.source.rgb; },
     [](const Situation&, CapabilitySource& s) { s.truecolour = true; }},
    {"konsole by its attributes",
     "DA2 1;115;0 is konsole's: 22.12 answers OSC 4 with its default xterm palette (3 #B26818, "
     "4 #1818B2) while it draws its theme's (#F67400, #1D99F3), so that palette chooses nothing; "
     "it takes 24-bit colours (without COLORTERM over SSH), which no theme redefines",
     [](const Situation& s) { return secondary_is(s, "1;115;"); },
     [](const Situation&, CapabilitySource& s) { s.palette_misreported = s.truecolour = true; }},
    {"24-bit by the version",
     "XTVERSION kitty(n) or foot(n): kitty 0.26 and foot 1.13 draw 24-bit colours as sent, "
     "whatever TERM says (xterm-256color over SSH)",
     [](const Situation& s) { return version_is(s, "kitty(") || version_is(s, "foot("); },
     [](const Situation&, CapabilitySource& s) { s.truecolour = true; }},
    {"none in GNU screen", "GNU screen 4.9 drops 24-bit colours entirely",
     [](const Situation& s) { return s.where.multiplexer == Multiplexer::screen; },
     [](const Situation&, CapabilitySource& s) { s.truecolour = false; }},
    {"24-bit in tmux only where its client takes them",
     "tmux 3.3a reduces 24-bit colours to its client's palette, and brown to red for one of 8",
     [](const Situation& s) { return s.where.multiplexer == Multiplexer::tmux && !s.where.outside.truecolour; },
     [](const Situation&, CapabilitySource& s) { s.truecolour = false; }},
    {"none on the Linux console",
     "the Linux console (6.1) reduces a 24-bit colour to the top bit of each channel: "
     "brown #AA5500 shows red, whatever COLORTERM says",
     on_linux_console, [](const Situation&, CapabilitySource& s) { s.truecolour = false; }},
    {"UTF-8 by the probe",
     "the terminal moved one column for a two-byte glyph: it decodes UTF-8 whatever the locale "
     "(PuTTY by default), and may then ignore the line-drawing set (PuTTY 0.78 does)",
     [](const Situation& s) { return s.where.reported.answered && s.where.reported.decodes_utf8 == true; },
     [](const Situation&, CapabilitySource& s) { s.decodes_utf8 = true; }},
};
// Each row needs a bit: bitset::set throws std::out_of_range for a position past its size, so a
// table grown too long stops the build instead.
static_assert(std::size(rules) <= AppliedRules{}.size());
// The background string is the longer, at 63 characters against a limit of 64. A caller that
// reserves room by longest_granted relies on this, so a longer string needs the constant raised
// with it.
static_assert(granted_setaf.size() <= longest_granted && granted_setab.size() <= longest_granted);

}  // namespace

// Element i describes bit i of AppliedRules. The pointers are to string literals, so they stay
// valid after the vector is gone.
std::vector<RuleText> measured_rules() {
  std::vector<RuleText> texts;
  for (const Rule& rule : rules) texts.push_back({rule.name, rule.reason});
  return texts;
}

// The caller fills `decided` from `read` beforehand; nothing here copies it. The two must be
// separate objects, or a row's change would show in the conditions of the rows after it.
AppliedRules apply_rules(std::string_view entry_name, const Surroundings& where, const CapabilitySource& read,
                         int term_colours, CapabilitySource& decided) {
  const Situation situation{entry_name, where, read, term_colours};
  AppliedRules applied;
  for (std::size_t i = 0; i < std::size(rules); ++i) {
    // No row ends the loop: after the hardcopy row clears the result, later rows whose conditions
    // hold still write to it.
    if (!rules[i].applies(situation)) continue;
    rules[i].apply(situation, decided);
    // Records that the condition held, not that a value changed: the tmux row sets its bit even
    // where the entry already had everything it grants.
    applied.set(i);
  }
  return applied;
}

}  // namespace vantwin::platform
