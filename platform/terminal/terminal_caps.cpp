// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include <vantwin/platform/machine/palette.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/terminfo.hpp>

namespace vantwin::platform {
namespace {

// With columns at 0 the value is the one parameter; otherwise it is a cell number, split into row
// and column. With 80 columns, value 165 gives row 2 and column 5.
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
      // Only digits and semicolons may come before the m. A private sequence such as ESC [ ? 25 h,
      // or one that is cut off, ends the split.
      if (j >= s.size() || s[j] != 'm') {
        commutes = false;
        break;
      }
      const std::string params = s.substr(i + 2, j - i - 2);
      piece.sgr += s.substr(i, j - i + 1);
      if (!piece.params.empty()) piece.params += ';';
      // A bare CSI m means reset, so its 0 is written out: joined to other parameters, an empty
      // one would be easy to lose. ESC [ m ESC [ 1 m becomes "0;1".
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
  // An empty capability, or one with character-set selections alone, has no SGR to merge and stays
  // unmergeable.
  piece.mergeable = commutes && any_sgr;
  return piece;
}

// Goes through sgr_piece so that params and sgr are filled as for an entry's own colour; the
// truecolour mark is what tells the two apart afterwards.
SgrPiece rgb_piece(bool background, int colour) {
  const auto& rgb = adapter_rgb[static_cast<std::size_t>(colour)];
  std::string params = (background ? "48;2;" : "38;2;") + std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" +
                       std::to_string(rgb[2]);
  SgrPiece piece = sgr_piece("\x1b[" + params + "m");
  piece.truecolour = true;
  return piece;
}

// Fills the colour tables in one of three ways: RGB values, which need nothing from the entry; the
// entry's setaf and setab; or nothing, with caps.colours left false so that the empty pieces are
// not taken for colours.
void colours(const CapabilitySource& source, bool truecolour, TerminalCaps& caps) {
  if (truecolour) {
    for (int c = 0; c < 16; ++c) caps.foreground[static_cast<std::size_t>(c)] = rgb_piece(false, c);
    for (int c = 0; c < 8; ++c) caps.background[static_cast<std::size_t>(c)] = rgb_piece(true, c);
    caps.colours = caps.truecolour = true;
    return;
  }
  // Set before the early return, so it also holds for an entry without colours, where colors may
  // be -1.
  caps.bold_for_bright = source.colors < 16;
  if (source.colors < 8 || source.setaf.empty() || source.setab.empty()) return;
  for (int c = 0; c < 16; ++c) {
    // An entry of 8 to 15 colours has no bright indexes, so the mask folds them onto the plain
    // ones: 11 becomes 3, and bold has to make the difference.
    const int index = source.colors >= 16 ? ansi_colour(c) : ansi_colour(c) & 7;
    caps.foreground[static_cast<std::size_t>(c)] = sgr_piece(terminfo::expand(source.setaf, index));
  }
  for (int c = 0; c < 8; ++c)
    caps.background[static_cast<std::size_t>(c)] = sgr_piece(terminfo::expand(source.setab, ansi_colour(c)));
  caps.colours = true;
}

// Each multiplexer's own rules. What it adds to its entry was measured
// (tmux 3.3a, GNU screen 4.09), with the reason beside it.
struct MultiplexerRules {
  Multiplexer which;
  const char* name;
  std::array<const char*, 2> entries;  // the entries that describe it, tried in order
  bool passes_truecolour;
  const char* ech;  // added where the entry has none
  const char* rep;
  bool bce;
};

constexpr MultiplexerRules multiplexer_rules[] = {
    // tmux erases in the current background and takes ECH and REP (after a
    // single-byte glyph), though tmux-256color leaves all three out.
    {Multiplexer::tmux,
     "tmux",
     {"tmux-256color", "screen-256color"},
     true,
     "\x1b[%p1%dX",
     "%p1%c\x1b[%p2%{1}%-%db",
     true},
    // GNU screen drops 24-bit colours entirely; its entry is right otherwise.
    {Multiplexer::screen, "GNU screen", {"screen-256color", "screen"}, false, nullptr, nullptr, false},
};

// Null means that no rules apply and TERM decides. Otherwise the pointer is into the constant
// table and stays valid.
const MultiplexerRules* rules_for(Multiplexer which) {
  for (const auto& rules : multiplexer_rules)
    if (rules.which == which) return &rules;
  return nullptr;
}

// Starts from the core and replaces it whole with the first entry this machine has, then applies
// the rules. `name` is an output for messages: where only the second tmux entry exists it becomes
// "tmux (screen-256color)".
CapabilitySource with_rules(const MultiplexerRules& rules, std::string& name) {
  CapabilitySource source = core_source();
  name = std::string(rules.name) + " (core)";
  for (const char* entry : rules.entries) {
    if (auto found = terminfo_source(entry)) {
      source = *found;
      name = std::string(rules.name) + " (" + entry + ")";
      break;
    }
  }
  if (rules.ech != nullptr && source.ech.empty()) source.ech = rules.ech;
  if (rules.rep != nullptr && source.rep.empty()) source.rep = rules.rep;
  source.bce = source.bce || rules.bce;
  return source;
}

// The parent of process `pid`, from /proc (0 when it cannot be read).
long parent_of(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name stands in parentheses and may itself hold spaces or a ')', so the fields are
  // counted from the last one: "12 (a) b) S 7" gives state S and parent 7. An unreadable file
  // leaves the line empty and ends here.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  long parent = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return 0;
  return parent;
}

}  // namespace

Expanded::Expanded(std::string source, std::size_t count, int columns)
    : source_(std::move(source)), columns_(columns), values_(count), done_(count, false) {}

const std::string& Expanded::operator[](std::size_t value) const {
  static const std::string none;
  if (value >= values_.size()) return none;
  // A separate flag is needed because an expansion may rightly be empty. The vector keeps its size
  // after construction, so a returned reference outlives later lookups.
  if (!done_[value]) {
    values_[value] = expand_pair(source_, value, columns_);
    done_[value] = true;
  }
  return values_[value];
}

// One slot more than the page has columns, so that a count of n indexes slot n directly.
Repeat::Repeat(std::string source)
    : source_(std::move(source)), before_(page_columns + 1), after_(page_columns + 1), state_(page_columns + 1, 0) {}

// Expands the capability for two different glyphs and cuts it where they differ. For tmux's rule
// and n = 5 the strings are x ESC [ 4 b and y ESC [ 4 b, so before is empty and after is ESC [ 4
// b. The result, failure included, is kept per count, and the views in Parts point into this
// object, so they must not outlive it.
Repeat::Parts Repeat::parts(std::size_t n) const {
  if (source_.empty() || n < 2 || n >= state_.size()) return {};
  if (state_[n] == 0) {
    const int count = static_cast<int>(n);
    const std::string x = terminfo::expand(source_, 'x', count), y = terminfo::expand(source_, 'y', count);
    const auto at = x.find('x');
    // The order of the tests matters: equal sizes and a found x make the later offsets and y[at]
    // valid.
    const bool understood = x.size() == y.size() && at != std::string::npos && x.compare(0, at, y, 0, at) == 0 &&
                            x.compare(at + 1, std::string::npos, y, at + 1) == 0 && y[at] == 'y';
    state_[n] = understood ? 1 : 2;
    if (understood) {
      before_[n] = x.substr(0, at);
      after_[n] = x.substr(at + 1);
    }
  }
  if (state_[n] != 1) return {};
  return Parts{true, before_[n], after_[n]};
}

TerminalCaps expand(const CapabilitySource& source, std::string name, bool truecolour) {
  TerminalCaps caps;
  caps.source = std::move(name);
  // Expanded::empty() looks only at the source text, so a cup that expands to nothing is left out
  // here; otherwise addressable() would be true for it.
  if (!terminfo::expand(source.cup, 0, 0).empty()) caps.cup = Expanded(source.cup, page_cells, page_columns);
  // Positions run from 0 and need as many slots as the page has columns or rows; the counts below
  // run up to that number itself and need one more.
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
  caps.ech = Expanded(source.ech, page_columns + 1);
  caps.el = terminfo::expand(source.el);
  caps.ed = terminfo::expand(source.ed);
  caps.clear = terminfo::expand(source.clear);
  caps.bce = source.bce;
  caps.rep = Repeat(source.rep);
  caps.sgr0 = sgr_piece(terminfo::expand(source.sgr0));
  // Where the reset splits cleanly, only its SGR part is kept: ESC ( B ESC [ m is repeated as ESC
  // [ m. Otherwise the whole string has to go again.
  caps.sgr0_again = caps.sgr0.mergeable ? sgr_piece(caps.sgr0.sgr) : caps.sgr0;
  caps.bold = sgr_piece(terminfo::expand(source.bold));
  caps.blink = sgr_piece(terminfo::expand(source.blink));
  colours(source, truecolour, caps);
  caps.civis = terminfo::expand(source.civis);
  caps.cnorm = terminfo::expand(source.cnorm);
  return caps;
}

// Capabilities not set here stay empty, which the users of TerminalCaps read as missing. The %i
// adds one to the parameters, so cell 0,0 is sent as 1;1.
CapabilitySource core_source() {
  CapabilitySource s;
  s.cup = "\x1b[%i%p1%d;%p2%dH";
  s.home = "\x1b[H";
  s.hpa = "\x1b[%i%p1%dG";
  s.cuf = "\x1b[%p1%dC";
  s.cub = "\x1b[%p1%dD";
  s.cuf1 = "\x1b[C";
  s.cr = "\r";
  s.cud1 = "\n";
  s.cub1 = "\b";
  s.clear = "\x1b[H\x1b[2J";
  s.sgr0 = "\x1b[0m";
  // Indexes below 8 give 30-37, the others 90-97: 3 becomes ESC [ 33 m and 11 becomes ESC [ 93 m.
  s.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
  s.setab = "\x1b[4%p1%dm";
  s.colors = 16;
  s.civis = "\x1b[?25l";
  s.cnorm = "\x1b[?25h";
  return s;
}

Multiplexer innermost_multiplexer() {
  const char* tmux = std::getenv("TMUX");
  const char* sty = std::getenv("STY");
  // A variable set to the empty string counts as unset.
  const bool in_tmux = tmux != nullptr && *tmux != '\0', in_screen = sty != nullptr && *sty != '\0';
  if (in_tmux != in_screen) return in_tmux ? Multiplexer::tmux : Multiplexer::screen;
  if (!in_tmux) return Multiplexer::none;
  // One inside the other: the nearer ancestor is the one we draw in. TMUX
  // is "socket,server pid,session", STY "pid.tty.host".
  const std::string_view tmux_value = tmux;
  const auto comma = tmux_value.find(',');
  // atol stops at the first character that is no digit, so "/tmp/s,1234,0" gives 1234, and STY's
  // "567.pts-0.host" gives 567. A missing pid becomes 0, which the walk below cannot match.
  const long tmux_pid = comma == std::string_view::npos ? 0 : std::atol(tmux + comma + 1);
  const long screen_pid = std::atol(sty);
  long pid = parent_of(static_cast<long>(::getpid()));
  // Climbs from the parent until a pid matches. An unreadable process gives 0 and ends the climb,
  // and the hop limit bounds it in any case.
  for (int hop = 0; hop < 64 && pid > 1; ++hop, pid = parent_of(pid)) {
    if (pid == tmux_pid) return Multiplexer::tmux;
    if (pid == screen_pid) return Multiplexer::screen;
  }
  return Multiplexer::screen;  // the one with fewer capabilities
}

// Inside a multiplexer TERM is not looked at, and 24-bit colours need both the request and the
// rules' consent. COLORTERM must match one of the two words exactly.
TerminalCaps caps_for(const char* term, const char* colorterm, Multiplexer multiplexer) {
  const std::string_view ct = colorterm != nullptr ? colorterm : "";
  const bool asked = ct == "truecolor" || ct == "24bit";
  std::string name;
  if (const MultiplexerRules* rules = rules_for(multiplexer))
    return expand(with_rules(*rules, name), name, asked && rules->passes_truecolour);
  const std::string entry = term != nullptr ? term : "";
  if (auto source = terminfo_source(entry)) return expand(*source, entry, asked);
  name = entry.empty() ? "core (TERM is not set)" : "core (no terminfo entry for TERM=" + entry + ")";
  return expand(core_source(), name, asked);
}

TerminalCaps caps_from_environment() {
  return caps_for(std::getenv("TERM"), std::getenv("COLORTERM"), innermost_multiplexer());
}

}  // namespace vantwin::platform
