// SPDX-License-Identifier: MIT
#pragma once
// What a terminal understands, as the byte strings to send it: read from its
// terminfo entry (a multiplexer's by what it is, not by the TERM it was
// given), or a conservative core every emulator handles when there is none,
// then corrected by the measured rules that no entry states. Strings are
// expanded for every position and count the page can need, so that the
// encoder prices each way by its real length.
#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vantwin/platform/page.hpp>
#include <vantwin/platform/terminal/answers.hpp>
#include <vantwin/platform/terminal/glyphs.hpp>
#include <vantwin/platform/terminal/key_table.hpp>
#include <vantwin/platform/terminal/tmux_client.hpp>

namespace vantwin::platform {

struct TerminalSize {
  int columns = page_columns;
  int rows = page_rows;
  bool fits_page() const { return columns >= page_columns && rows >= page_rows; }
  bool operator==(const TerminalSize&) const = default;
};

// One attribute change as a terminal takes it, split for merging: the SGR
// parameters of its CSI ... m part, and whatever else it sends (a character
// set reset, say) that may go before the merged SGR.
struct SgrPiece {
  std::string raw;     // the capability as it stands; empty when missing
  std::string other;   // the parts that are not SGR, when they commute with it
  std::string sgr;     // the SGR part as it stands
  std::string params;  // the SGR parameters ("0" for a bare CSI m)
  bool mergeable = false;
  bool truecolour = false;  // a 24-bit colour
};

// What the encoder may trust beyond what any entry states, held everywhere
// unless a measured rule (terminal_caps.cpp) lifts it. What failed somewhere
// and no rule lifts (REP after a glyph of several bytes, a REP ending on
// the last column, a 24-bit colour in the reset's SGR) is no limit but the
// encoder's one way of writing it.
struct Limits {
  // Bold on a line where bold stands for bright: it fuses xterm's double
  // lines; a rule allows it where bold is brightness alone.
  bool bold_lines = false;
};

// A measured rule as show-keys prints it: its name and its reason.
struct RuleText {
  const char* name;
  const char* reason;
};

// A terminal as its entry describes it: each capability's source text (with
// % parameters and $<..> padding), its numbers and flags, and what the
// measured rules decide beyond them.
struct CapabilitySource {
  std::string cup, hpa, vpa, cuf, cub, cuu, cud, home, cr, cuf1, cub1, cuu1, cud1, ri;
  std::string ech, el, ed, clear, rep;
  std::string sgr0, bold, blink, setaf, setab, civis, cnorm;
  std::string smacs, rmacs, enacs, acsc;
  std::string sync;  // Sync: 1 begins a synchronized update, 2 ends it
  std::string u7;    // asks where the cursor is
  std::string bel;   // the bell: a key past the full keyboard buffer
  std::string kf1;   // F1's key: which terminals' reading of the keys holds
  int colors = 0;    // 0 when the entry has no colours
  bool bce = false;
  bool rgb = false;  // RGB or Tc: takes 24-bit colours
  bool hardcopy = false;
  bool truecolour = false;    // decided by the rules
  bool decodes_utf8 = false;  // decided by the rules: whatever the locale's set
  // Decided by the rules: the private mode that makes Alt send Esc first
  // (xterm's metaSendsEscape, 1036), set for the session; 0 for none.
  int alt_as_escape = 0;
  // Decided by the rules: the palette the terminal answered is not the one
  // it draws, and chooses no colour.
  bool palette_misreported = false;
  Limits limits;
};

// The capability list, once, as data: its terminfo name, where it goes, and
// how many numbers a string takes (not_sent: a table, read and never
// expanded). Reading an entry, the core and the tests all go by it.
inline constexpr int not_sent = -1;
struct StringCapability {
  const char* name;
  std::string CapabilitySource::*member;
  int parameters;
};
struct FlagCapability {
  const char* name;
  bool CapabilitySource::*member;
};
struct NumberCapability {
  const char* name;
  int CapabilitySource::*member;
};

// clang-format off
inline constexpr StringCapability string_capabilities[] = {
    {"cup", &CapabilitySource::cup, 2},     {"hpa", &CapabilitySource::hpa, 1},
    {"vpa", &CapabilitySource::vpa, 1},     {"cuf", &CapabilitySource::cuf, 1},
    {"cub", &CapabilitySource::cub, 1},     {"cuu", &CapabilitySource::cuu, 1},
    {"cud", &CapabilitySource::cud, 1},     {"home", &CapabilitySource::home, 0},
    {"cr", &CapabilitySource::cr, 0},       {"cuf1", &CapabilitySource::cuf1, 0},
    {"cub1", &CapabilitySource::cub1, 0},   {"cuu1", &CapabilitySource::cuu1, 0},
    {"cud1", &CapabilitySource::cud1, 0},   {"ri", &CapabilitySource::ri, 0},
    {"ech", &CapabilitySource::ech, 1},     {"el", &CapabilitySource::el, 0},
    {"ed", &CapabilitySource::ed, 0},       {"clear", &CapabilitySource::clear, 0},
    {"rep", &CapabilitySource::rep, 2},     {"sgr0", &CapabilitySource::sgr0, 0},
    {"bold", &CapabilitySource::bold, 0},   {"blink", &CapabilitySource::blink, 0},
    {"setaf", &CapabilitySource::setaf, 1}, {"setab", &CapabilitySource::setab, 1},
    {"civis", &CapabilitySource::civis, 0}, {"cnorm", &CapabilitySource::cnorm, 0},
    {"smacs", &CapabilitySource::smacs, 0}, {"rmacs", &CapabilitySource::rmacs, 0},
    {"enacs", &CapabilitySource::enacs, 0}, {"acsc", &CapabilitySource::acsc, not_sent},
    {"Sync", &CapabilitySource::sync, 1},   {"kf1", &CapabilitySource::kf1, not_sent},
    {"u7", &CapabilitySource::u7, 0},       {"bel", &CapabilitySource::bel, 0},
};
inline constexpr FlagCapability flag_capabilities[] = {
    {"bce", &CapabilitySource::bce}, {"RGB", &CapabilitySource::rgb},
    {"Tc", &CapabilitySource::rgb},  {"hc", &CapabilitySource::hardcopy},
};
inline constexpr NumberCapability number_capabilities[] = {{"colors", &CapabilitySource::colors}};
// clang-format on

// A source from literal capabilities by terminfo name, on top of `base`: a
// string's text, a number's digits, a flag's presence (any value). Unknown
// names are left out.
CapabilitySource source_from(std::initializer_list<std::pair<std::string_view, std::string_view>> capabilities,
                             CapabilitySource base = {});

// A parameterized capability, expanded for a value the first time it is
// asked for: most positions and counts never are.
class Expanded {
 public:
  Expanded() = default;
  // For values 0 to count - 1; with `columns`, value r * columns + c stands
  // for the two parameters r and c.
  Expanded(std::string source, std::size_t count, int columns = 0);
  bool empty() const { return source_.empty(); }
  // The expansion for `value` ("" out of range); inline once expanded, as
  // the encoder asks for the same few again and again.
  const std::string& operator[](std::size_t value) const {
    if (value < values_.size() && values_[value]) return *values_[value];
    return expand(value);
  }

 private:
  const std::string& expand(std::size_t value) const;
  std::string source_;
  int columns_ = 0;
  mutable std::vector<std::optional<std::string>> values_;
};

// REP: n copies of a single-byte glyph, as before + glyph + after.
class Repeat {
 public:
  Repeat() = default;
  explicit Repeat(std::string source);
  struct Parts {
    bool usable = false;
    std::string_view before, after;
  };
  // The parts for n copies (2 to page_columns), usable if the entry's REP
  // gives them: two glyphs must give strings that differ in just that byte.
  Parts parts(std::size_t n) const;

 private:
  enum class Understood { not_yet, usable, unusable };
  std::string source_;
  mutable std::vector<std::string> before_, after_;
  mutable std::vector<Understood> state_;
};

// How the adapter's colours go to the terminal, best first.
enum class ColourMode {
  none,         // no colours: bright as bold where it has bold
  eight_bold,   // 8 colours: 8-15 are 0-7 in bold
  sixteen,      // the 16 ANSI colours
  indexed_256,  // the ANSI colours, brown as the fixed entry 130
  truecolour,   // the adapter's own RGB values
};

struct TerminalCaps {
  std::string source;             // the entry it came from, or the core, for messages
  std::string codeset = "UTF-8";  // the character set it shows and is typed in

  // Cursor addressing, for every cell of the page (row * page_columns +
  // column, from 0); empty when the terminal has none.
  Expanded cup;
  // Column and row addressing by position; relative moves by count (index
  // 0 unused); each empty when the terminal lacks it.
  Expanded hpa, vpa, cuf, cub, cuu, cud;
  std::string home, cr, cuf1, cub1, cuu1, cud1;
  std::string ri;  // reverse index: up one row, scrolling only at the top

  Expanded ech;  // erase n cells, by count
  std::string el, ed, clear;
  bool bce = false;  // erasing fills with the current background

  Repeat rep;

  SgrPiece sgr0, bold, blink;
  // The reset once its other parts (a character set reset) have been sent:
  // they need not go again while the character set stays.
  SgrPiece sgr0_again;
  std::array<SgrPiece, 16> foreground;  // adapter colours 0-15
  std::array<SgrPiece, 8> background;   // adapter colours 0-7
  ColourMode colour_mode = ColourMode::none;

  std::string civis, cnorm;
  std::string bel;  // empty where the terminal has none
  // Alt as an Esc before the key, for the session: saved and set at the
  // start, set again after a stop or a hand-over that failed, put back as
  // it was on every way out; all empty where the terminal needs none.
  std::string alt_escape_on, alt_escape_again, alt_escape_off;
  std::string sync_begin, sync_end;  // empty where the terminal has none

  // Each code page 437 glyph as this terminal takes it in the locale's set.
  Glyphs glyphs;
  Limits limits;
  KeyDialect keys = KeyDialect::common;  // how its keys' sequences are read
  // Which of measured_rules() applied (bit i: rule i).
  std::bitset<32> rules;

  bool addressable() const { return !cup.empty(); }
  bool can_repeat() const { return rep.parts(2).usable; }
  bool colours() const { return colour_mode != ColourMode::none; }
  bool bold_for_bright() const { return colour_mode == ColourMode::none || colour_mode == ColourMode::eight_bold; }
};

// The terminal's own attributes and its normal character set: what ends
// every exit but the hand-over (sgr0, and rmacs where it leaves the
// line-drawing set on).
std::string attributes_reset(const TerminalCaps& caps);

// The measured rules, in the order they are applied.
std::vector<RuleText> measured_rules();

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

// TERM=linux and linux-*: the Linux console.
bool linux_console(std::string_view entry);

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

// Every string of `entry` (read as `entry_name`, "" for the core) checked,
// one that would not expand safely counting as missing; then the measured
// rules applied where the program runs, and every string expanded. `label` names
// it in messages (the entry's name by default); `term_colours` are those of
// the outer terminal's entry that TERM names inside GNU screen
// (screen.<outer>; 0 for any other TERM).
TerminalCaps describe(CapabilitySource entry, std::string entry_name, const Surroundings& where, std::string label = "",
                      int term_colours = 0);

// The core every terminal emulator measured handles: CUP, CHA, CUF, CUB, CR,
// LF, BS, cursor show and hide, SGR 0, 30-37, 40-47, 90-97, a clear in the
// default colours and the DEC line-drawing set; no repeat, no erase of
// cells, nothing that relies on the background colour.
CapabilitySource core_source();

// The entry `name` of the terminfo database, if there is one (a hardcopy
// terminal's with `hardcopy` and nothing else).
std::optional<CapabilitySource> terminfo_source(const std::string& name);

// The innermost multiplexer of this process, from TMUX and STY (and, when
// both are set, from which of them is the nearer ancestor).
Multiplexer innermost_multiplexer();

// The terminal this program writes to: the multiplexer's rules inside tmux
// or GNU screen; else TERM's entry; else the core (an unset or empty TERM,
// or one this machine has no entry for); the measured rules on top.
TerminalCaps caps_for(const Surroundings& where);
// The same with the entry already chosen (no terminfo lookup).
TerminalCaps caps_for(const Surroundings& where, const ChosenEntry& chosen);
// Whether `a` and `b` describe the terminal alike: all that caps_for reads
// of them agrees (the cursor's place is read by none). Compares in place,
// allocating nothing, so that answers changing nothing cost nothing.
bool same_description(const Surroundings& a, const Surroundings& b);
// Where this program runs, from its environment and locale.
Surroundings surroundings_from_environment();

// Inside GNU screen, the terminal outside as its TERM names it
// (screen.xterm-256color): what its `term` setting says is no outer one.
std::string outer_of_screen_term(std::string_view term);

// The same for a given TERM, COLORTERM and multiplexer in UTF-8 (for tests
// and tools).
TerminalCaps caps_for(const char* term, const char* colorterm, Multiplexer multiplexer);

}  // namespace vantwin::platform
