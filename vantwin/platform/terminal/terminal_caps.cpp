// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include <vantwin/platform/terminal/capability_check.hpp>
#include <vantwin/platform/terminal/charset.hpp>
#include <vantwin/platform/terminal/palette.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/terminfo.hpp>

namespace vantwin::platform {
namespace {

// ---- Sources from literals -------------------------------------------------

bool set_capability(CapabilitySource& s, std::string_view name, std::string_view value) {
  for (const StringCapability& c : string_capabilities)
    if (name == c.name) return (s.*c.member = std::string(value)), true;
  for (const FlagCapability& c : flag_capabilities)
    if (name == c.name) return (s.*c.member = true), true;
  for (const NumberCapability& c : number_capabilities)
    if (name == c.name)
      return std::from_chars(value.data(), value.data() + value.size(), s.*c.member).ec == std::errc{};
  return false;
}

// The core: what every emulator measured takes (xterm 379, rxvt-unicode
// 9.30, mlterm 3.9, st 0.9, kitty, alacritty, konsole, the VTE terminals,
// qterminal, foot, tmux 3.3a, GNU screen 4.9), DEC line drawing included.
// clang-format off
constexpr std::pair<std::string_view, std::string_view> core[] = {
    {"cup", "\x1b[%i%p1%d;%p2%dH"}, {"home", "\x1b[H"}, {"hpa", "\x1b[%i%p1%dG"},
    {"cuf", "\x1b[%p1%dC"}, {"cub", "\x1b[%p1%dD"}, {"cuf1", "\x1b[C"}, {"cr", "\r"}, {"cud1", "\n"},
    {"cub1", "\b"}, {"clear", "\x1b[H\x1b[2J"}, {"sgr0", "\x1b[0m"},
    {"setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m"}, {"setab", "\x1b[4%p1%dm"}, {"colors", "16"},
    {"civis", "\x1b[?25l"}, {"cnorm", "\x1b[?25h"},
    {"smacs", "\x1b(0"}, {"rmacs", "\x1b(B"}, {"acsc", "jjkkllmmnnqqttuuvvwwxx"}, {"u7", "\x1b[6n"},
    {"bel", "\a"},
};
// clang-format on

// ---- Expanded strings ------------------------------------------------------

std::string expand_pair(const std::string& capability, std::size_t value, int columns) {
  if (columns == 0) return terminfo::expand(capability, static_cast<int>(value));
  return terminfo::expand(capability, static_cast<int>(value) / columns, static_cast<int>(value) % columns);
}

// Splits an attribute string into its SGR parameters and the other parts,
// which may go first when they are character-set selections (ESC ( B, SI).
SgrPiece sgr_piece(std::string raw) {
  SgrPiece piece;
  piece.raw = std::move(raw);
  const std::string& s = piece.raw;
  bool commutes = true, any_sgr = false;
  for (std::size_t i = 0; i < s.size() && commutes;) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
      if (j >= s.size() || s[j] != 'm') {
        commutes = false;
        break;
      }
      const std::string params = s.substr(i + 2, j - i - 2);
      piece.sgr += s.substr(i, j - i + 1);
      if (!piece.params.empty()) piece.params += ';';
      piece.params += params.empty() ? "0" : params;
      any_sgr = true;
      i = j + 1;
    } else if (s[i] == '\x1b' && i + 2 < s.size() && (s[i + 1] == '(' || s[i + 1] == ')')) {
      piece.other += s.substr(i, 3);
      i += 3;
    } else if (s[i] == '\x0f') {
      piece.other += s[i++];
    } else {
      commutes = false;
    }
  }
  piece.mergeable = commutes && any_sgr;
  return piece;
}

SgrPiece rgb_piece(bool background, int colour) {
  const auto& rgb = adapter_rgb[static_cast<std::size_t>(colour)];
  std::string params = (background ? "48;2;" : "38;2;") + std::to_string(rgb.r) + ";" + std::to_string(rgb.g) + ";" +
                       std::to_string(rgb.b);
  SgrPiece piece = sgr_piece("\x1b[" + params + "m");
  piece.truecolour = true;
  return piece;
}

// ---- Colours ---------------------------------------------------------------

// The ways adapter colours can go, best first: the first the terminal
// allows is taken. 256 colours send each colour as the palette entry
// nearest to it where the terminal reported its palette, else brown as
// entry 130, which every terminal measured shows as #AF5F00, where ANSI 3
// is a yellow in nearly every palette, and the others as the user's ANSI
// ones (README). With 16 or 8 each colour is its own ANSI one: the
// nearest there could be red for brown.
using Palette = std::array<std::optional<Rgb>, 256>;
struct ColourWay {
  ColourMode mode;
  bool (*allowed)(const CapabilitySource&);
  int (*index)(int colour, const Palette& reported);  // the palette index of adapter colour 0-15
};
bool indexed(const CapabilitySource& s, int least) { return s.colors >= least && !s.setaf.empty() && !s.setab.empty(); }
constexpr ColourWay colour_ways[] = {
    {ColourMode::truecolour, [](const CapabilitySource& s) { return s.truecolour; }, nullptr},
    {ColourMode::indexed_256, [](const CapabilitySource& s) { return indexed(s, 256); }, nearest_entry},
    {ColourMode::sixteen, [](const CapabilitySource& s) { return indexed(s, 16); },
     [](int colour, const Palette&) { return ansi_colour(colour); }},
    {ColourMode::eight_bold, [](const CapabilitySource& s) { return indexed(s, 8); },
     [](int colour, const Palette&) { return ansi_colour(colour) & 7; }},
};

void colours(const CapabilitySource& source, const Palette& reported, TerminalCaps& caps) {
  for (const ColourWay& way : colour_ways) {
    if (!way.allowed(source)) continue;
    caps.colour_mode = way.mode;
    for (int c = 0; c < 16; ++c) {
      const int index = way.index == nullptr ? 0 : way.index(c, reported);
      auto& fg = caps.foreground[static_cast<std::size_t>(c)];
      fg = way.index == nullptr ? rgb_piece(false, c) : sgr_piece(terminfo::expand(source.setaf, index));
      if (c >= 8) continue;
      auto& bg = caps.background[static_cast<std::size_t>(c)];
      bg = way.index == nullptr ? rgb_piece(true, c) : sgr_piece(terminfo::expand(source.setab, index));
    }
    return;
  }
}

// Each string (checked already: describe() clears those that would not
// expand safely) expanded for each position and count the page can need.
void expand_moves(const CapabilitySource& source, TerminalCaps& caps) {
  if (!terminfo::expand(source.cup, 0, 0).empty()) caps.cup = Expanded(source.cup, page_cells, page_columns);
  caps.hpa = Expanded(source.hpa, page_columns);
  caps.vpa = Expanded(source.vpa, page_rows);
  caps.cuf = Expanded(source.cuf, page_columns + 1);
  caps.cub = Expanded(source.cub, page_columns + 1);
  caps.cuu = Expanded(source.cuu, page_rows + 1);
  caps.cud = Expanded(source.cud, page_rows + 1);
  caps.home = terminfo::expand(source.home);
  caps.cr = terminfo::expand(source.cr);
  caps.cuf1 = terminfo::expand(source.cuf1);
  caps.cub1 = terminfo::expand(source.cub1);
  caps.cuu1 = terminfo::expand(source.cuu1);
  caps.cud1 = terminfo::expand(source.cud1);
  caps.ri = terminfo::expand(source.ri);
}

void expand_drawing(const CapabilitySource& source, const Surroundings& where, TerminalCaps& caps) {
  caps.ech = Expanded(source.ech, page_columns + 1);
  caps.el = terminfo::expand(source.el);
  caps.ed = terminfo::expand(source.ed);
  caps.clear = terminfo::expand(source.clear);
  caps.bce = source.bce;
  caps.rep = Repeat(source.rep);
  caps.sgr0 = sgr_piece(terminfo::expand(source.sgr0));
  caps.sgr0_again = caps.sgr0.mergeable ? sgr_piece(caps.sgr0.sgr) : caps.sgr0;
  caps.bold = sgr_piece(terminfo::expand(source.bold));
  caps.blink = sgr_piece(terminfo::expand(source.blink));
  colours(source, source.palette_misreported ? Palette{} : where.reported.palette, caps);
  caps.civis = terminfo::expand(source.civis);
  caps.cnorm = terminfo::expand(source.cnorm);
  caps.bel = terminfo::expand(source.bel);
  if (source.alt_as_escape != 0) {
    const std::string mode = "\x1b[?" + std::to_string(source.alt_as_escape);
    caps.alt_escape_again = mode + "h";
    caps.alt_escape_on = mode + "s" + caps.alt_escape_again;  // XTSAVE, then set
    caps.alt_escape_off = mode + "r";                         // XTRESTORE
  }
  caps.sync_begin = terminfo::expand(source.sync, 1);
  caps.sync_end = terminfo::expand(source.sync, 2);
  if (caps.sync_begin.empty() || caps.sync_end.empty()) caps.sync_begin.clear(), caps.sync_end.clear();
  const LineDrawingSet lines{source.acsc, terminfo::expand(source.smacs), terminfo::expand(source.rmacs),
                             terminfo::expand(source.enacs)};
  caps.codeset = source.decodes_utf8 ? "UTF-8" : where.codeset;
  caps.glyphs = Glyphs(caps.codeset, lines);
  caps.limits = source.limits;
  caps.keys = dialect_of(source.kf1);  // what the terminal sends, never expanded
}

// ---- The measured rules ----------------------------------------------------

// What no entry says, each rule measured where it applies (what shows on
// screen in xterm 379, rxvt-unicode 9.30, mlterm 3.9, st 0.9, kitty 0.26,
// alacritty 0.11, konsole 22.12, gnome-terminal and xfce4-terminal on VTE
// 0.70, lxterminal, qterminal 1.2, foot 1.13, tmux 3.3a, GNU screen 4.9, and
// libvterm); a terminal's quirk is a row here, not a branch in the encoder.
struct Situation {
  const std::string& entry;  // the name the entry was read under; "" for the core
  const Surroundings& where;
  const CapabilitySource& source;  // as read
  int term_colours;                // of the outer entry TERM names inside GNU screen
};
struct Rule {
  const char* name;
  const char* reason;
  bool (*applies)(const Situation&);
  void (*apply)(const Situation&, CapabilitySource&);
};

// The ANSI colours with 16 and 256 entries, as xterm-256color has them.
constexpr const char* setaf_256 = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
constexpr const char* setab_256 = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";

void indexed_colours(CapabilitySource& s, int colors) {
  s.colors = colors;
  s.setaf = setaf_256;
  s.setab = setab_256;
}
bool one_of(const std::string& entry, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (entry == name) return true;
  return false;
}
bool outside_multiplexers(const Situation& s) { return s.where.multiplexer == Multiplexer::none; }
bool xterm_family(const Situation& s) {
  return outside_multiplexers(s) && one_of(s.entry, {"xterm", "xterm-new", "xterm-color"});
}
bool on_linux_console(const Situation& s) { return outside_multiplexers(s) && linux_console(s.entry); }
// Answered outside the multiplexers (inside one, the multiplexer answers).
const Reported* answered(const Situation& s) {
  return outside_multiplexers(s) && s.where.reported.answered ? &s.where.reported : nullptr;
}
bool secondary_is(const Situation& s, std::string_view prefix) {
  const Reported* r = answered(s);
  return r != nullptr && std::string_view(r->secondary).starts_with(prefix);
}
bool version_is(const Situation& s, std::string_view prefix) {
  const Reported* r = answered(s);
  return r != nullptr && std::string_view(r->version).starts_with(prefix);
}

constexpr Rule rules[] = {
    {"hardcopy", "setupterm refuses an entry with hc (ncurses 6.4): it prints on paper, and is refused like dumb",
     [](const Situation& s) { return s.source.hardcopy; },
     [](const Situation&, CapabilitySource& s) { s = CapabilitySource{}; }},
    {"tmux",
     "tmux 3.3a erases in the current background and takes ECH and REP, though tmux-256color leaves "
     "them out, and passes a pane's output at once under CSI ? 2026 h: no synchronized update",
     [](const Situation& s) { return s.where.multiplexer == Multiplexer::tmux; },
     [](const Situation&, CapabilitySource& s) {
       if (s.ech.empty()) s.ech = "\x1b[%p1%dX";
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
       indexed_colours(s, situation.where.outside.colours_256 ? 256 : 16);
     }},
    {"GNU screen's colours",
     "GNU screen 4.9 passes SGR 90-97 behind any terminal and 256 colours only behind one "
     "that takes them, which only a TERM of screen.<outer> names (screen.xterm-256color); "
     "one set by its term command (screen-256color) says nothing of the outside, and behind "
     "an 8-colour one it maps entry 130 to red",
     [](const Situation& s) { return s.where.multiplexer == Multiplexer::screen; },
     [](const Situation& situation, CapabilitySource& s) {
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
       return (outside_multiplexers(s) && s.where.xterm_version && s.entry.starts_with("xterm")) ||
              (r != nullptr && std::string_view(r->version).starts_with("XTerm("));
     },
     [](const Situation&, CapabilitySource& s) { s.alt_as_escape = 1036; }},
    {"mlterm", "mlterm 3.9 shows 256 colours (and SGR 90-97) though its entries say 8",
     [](const Situation& s) {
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
       s.limits.bold_lines = true;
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
static_assert(std::size(rules) <= decltype(TerminalCaps::rules){}.size());

// ---- Choosing the entry ----------------------------------------------------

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

std::optional<ChosenEntry> multiplexer_entry(const Surroundings& where) {
  for (const MultiplexerEntries& m : multiplexer_entries) {
    if (m.which != where.multiplexer) continue;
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

// ---- Public ----------------------------------------------------------------

ChosenEntry chosen_entry(const Surroundings& where) {
  if (auto inside = multiplexer_entry(where)) {
    if (where.multiplexer == Multiplexer::screen)
      if (const auto outer = terminfo_source(outer_of_screen_term(where.term))) inside->outer_colours = outer->colors;
    return *inside;
  }
  if (auto found = terminfo_source(where.term)) return ChosenEntry{where.term, *found, where.term};
  return ChosenEntry{
      "", core_source(),
      where.term.empty() ? "core (TERM is not set)" : "core (no terminfo entry for TERM=" + where.term + ")"};
}

bool linux_console(std::string_view entry) { return entry == "linux" || entry.starts_with("linux-"); }

std::string outer_of_screen_term(std::string_view term) {
  return term.starts_with("screen.") ? std::string(term.substr(7)) : "";
}

CapabilitySource source_from(std::initializer_list<std::pair<std::string_view, std::string_view>> capabilities,
                             CapabilitySource s) {
  for (const auto& [name, value] : capabilities) set_capability(s, name, value);
  return s;
}

CapabilitySource core_source() {
  CapabilitySource s;
  for (const auto& [name, value] : core) set_capability(s, name, value);
  return s;
}

Expanded::Expanded(std::string source, std::size_t count, int columns)
    : source_(std::move(source)), columns_(columns), values_(count) {}

const std::string& Expanded::expand(std::size_t value) const {
  static const std::string none;
  if (value >= values_.size()) return none;
  values_[value] = expand_pair(source_, value, columns_);
  return *values_[value];
}

Repeat::Repeat(std::string source)
    : source_(std::move(source)),
      before_(page_columns + 1),
      after_(page_columns + 1),
      state_(page_columns + 1, Understood::not_yet) {}

Repeat::Parts Repeat::parts(std::size_t n) const {
  if (source_.empty() || n < 2 || n >= state_.size()) return {};
  if (state_[n] == Understood::not_yet) {
    const int count = static_cast<int>(n);
    const std::string x = terminfo::expand(source_, 'x', count), y = terminfo::expand(source_, 'y', count);
    const auto at = x.find('x');
    const bool understood = x.size() == y.size() && at != std::string::npos && x.compare(0, at, y, 0, at) == 0 &&
                            x.compare(at + 1, std::string::npos, y, at + 1) == 0 && y[at] == 'y';
    state_[n] = understood ? Understood::usable : Understood::unusable;
    if (understood) {
      before_[n] = x.substr(0, at);
      after_[n] = x.substr(at + 1);
    }
  }
  if (state_[n] != Understood::usable) return {};
  return Parts{true, before_[n], after_[n]};
}

std::vector<RuleText> measured_rules() {
  std::vector<RuleText> texts;
  for (const Rule& rule : rules) texts.push_back({rule.name, rule.reason});
  return texts;
}

std::string attributes_reset(const TerminalCaps& caps) {
  std::string bytes = caps.sgr0.raw;
  if (caps.glyphs.uses_alternate() && bytes.find(caps.glyphs.rmacs()) == std::string::npos)
    bytes += caps.glyphs.rmacs();
  return bytes;
}

TerminalCaps describe(CapabilitySource entry, std::string entry_name, const Surroundings& where, std::string label,
                      int term_colours) {
  // A string that is not safe to expand counts as missing.
  for (const StringCapability& c : string_capabilities)
    if (!terminfo::usable(entry.*c.member, c.parameters)) (entry.*c.member).clear();
  const CapabilitySource read = entry;
  const Situation situation{entry_name, where, read, term_colours};
  TerminalCaps caps;
  for (std::size_t i = 0; i < std::size(rules); ++i) {
    if (!rules[i].applies(situation)) continue;
    rules[i].apply(situation, entry);
    caps.rules.set(i);
  }
  caps.source = label.empty() ? entry_name : std::move(label);
  expand_moves(entry, caps);
  expand_drawing(entry, where, caps);
  return caps;
}

Multiplexer innermost_multiplexer() {
  const char* tmux = std::getenv("TMUX");
  const char* sty = std::getenv("STY");
  const bool in_tmux = tmux != nullptr && *tmux != '\0', in_screen = sty != nullptr && *sty != '\0';
  if (in_tmux != in_screen) return in_tmux ? Multiplexer::tmux : Multiplexer::screen;
  if (!in_tmux) return Multiplexer::none;
  // One inside the other: the nearer ancestor is the one we draw in. TMUX
  // is "socket,server pid,session", STY "pid.tty.host".
  const std::string_view tmux_value = tmux;
  const auto comma = tmux_value.find(',');
  const long tmux_pid = comma == std::string_view::npos ? 0 : std::atol(tmux + comma + 1);
  const long screen_pid = std::atol(sty);
  long pid = parent_of(static_cast<long>(::getpid()));
  for (int hop = 0; hop < deepest_ancestry && pid > 1; ++hop, pid = parent_of(pid)) {
    if (pid == tmux_pid) return Multiplexer::tmux;
    if (pid == screen_pid) return Multiplexer::screen;
  }
  return Multiplexer::screen;  // the one with fewer capabilities
}

TerminalCaps caps_for(const Surroundings& where) { return caps_for(where, chosen_entry(where)); }

bool same_description(const Surroundings& a, const Surroundings& b) {
  const Reported &x = a.reported, &y = b.reported;
  return a.term == b.term && a.multiplexer == b.multiplexer && a.truecolour_asked == b.truecolour_asked &&
         a.xterm_version == b.xterm_version && a.codeset == b.codeset && x.answered == y.answered &&
         x.primary == y.primary && x.secondary == y.secondary && x.version == y.version && x.palette == y.palette &&
         x.decodes_utf8 == y.decodes_utf8 && a.outside.known == b.outside.known &&
         a.outside.colours_256 == b.outside.colours_256 && a.outside.truecolour == b.outside.truecolour;
}

TerminalCaps caps_for(const Surroundings& where, const ChosenEntry& chosen) {
  return describe(chosen.source, chosen.entry, where, chosen.label, chosen.outer_colours);
}

TerminalCaps caps_for(const char* term, const char* colorterm, Multiplexer multiplexer) {
  Surroundings where;
  where.term = term != nullptr ? term : "";
  where.multiplexer = multiplexer;
  where.truecolour_asked = truecolour_asked(colorterm);
  return caps_for(where);
}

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
