// SPDX-License-Identifier: MIT
#pragma once
// What a terminal understands, as the byte strings to send it: read from its
// terminfo entry (a multiplexer's by what it is, not by the TERM it was
// given), or a conservative core every emulator handles when there is none.
// Strings are expanded for every position and count the page can need, so
// that the encoder prices each way by its real length.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vantwin/platform/page.hpp>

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
  bool truecolour = false;  // a 24-bit colour, never merged with a reset
};

// A capability's source text, as a terminfo entry gives it (with %
// parameters and $<..> padding), for the entries we build ourselves.
struct CapabilitySource {
  std::string cup, hpa, vpa, cuf, cub, cuu, cud, home, cr, cuf1, cub1, cuu1, cud1, ri;
  std::string ech, el, ed, clear, rep;
  std::string sgr0, bold, blink, setaf, setab, civis, cnorm;
  int colors = -1;
  bool bce = false;
};

// A parameterized capability, expanded for a value the first time it is
// asked for: most positions and counts never are.
class Expanded {
 public:
  Expanded() = default;
  // For values 0 to count - 1; with `columns`, value r * columns + c stands
  // for the two parameters r and c.
  Expanded(std::string source, std::size_t count, int columns = 0);
  bool empty() const { return source_.empty(); }
  // The expansion for `value` ("" out of range).
  const std::string& operator[](std::size_t value) const;

 private:
  std::string source_;
  int columns_ = 0;
  mutable std::vector<std::string> values_;
  mutable std::vector<bool> done_;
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
  std::string source_;
  mutable std::vector<std::string> before_, after_;
  mutable std::vector<char> state_;  // 0 not yet, 1 usable, 2 not understood
};

struct TerminalCaps {
  std::string source;  // the entry it came from, or the core, for messages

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
  // we never change character sets, so they need not go again.
  SgrPiece sgr0_again;
  std::array<SgrPiece, 16> foreground;  // adapter colours 0-15
  std::array<SgrPiece, 8> background;   // adapter colours 0-7
  bool colours = false;                 // foreground and background can be set
  bool bold_for_bright = false;         // only 8 colours: 8-15 are 0-7 in bold
  bool truecolour = false;

  std::string civis, cnorm;

  bool addressable() const { return !cup.empty(); }
  bool can_repeat() const { return rep.parts(2).usable; }
};

// Builds the strings from a capability source; `truecolour` puts the
// adapter's own RGB values in place of the entry's colours.
TerminalCaps expand(const CapabilitySource& source, std::string name, bool truecolour);

// The core every terminal emulator measured handles: CUP, CHA, CUF, CUB, CR,
// LF, BS, cursor show and hide, SGR 0, 30-37, 40-47, 90-97, and a clear in
// the default colours; no repeat, no erase of cells, nothing that relies on
// the background colour.
CapabilitySource core_source();

// The entry `name` of the terminfo database, if there is one.
std::optional<CapabilitySource> terminfo_source(const std::string& name);

// The multiplexers whose own rules replace what TERM says inside them.
enum class Multiplexer { none, tmux, screen };

// The innermost multiplexer of this process, from TMUX and STY (and, when
// both are set, from which of them is the nearer ancestor).
Multiplexer innermost_multiplexer();

// The terminal this program writes to: the multiplexer's rules inside tmux
// or GNU screen; else TERM's entry; else the core (an unset or empty TERM,
// or one this machine has no entry for). 24-bit colours where COLORTERM
// asks for them, except inside GNU screen, which drops them.
TerminalCaps caps_from_environment();

// The same for a given TERM, COLORTERM and multiplexer (for tests and tools).
TerminalCaps caps_for(const char* term, const char* colorterm, Multiplexer multiplexer);

}  // namespace vantwin::platform
