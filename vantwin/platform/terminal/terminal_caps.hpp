// SPDX-License-Identifier: MIT
#pragma once
// What a terminal understands, as the byte strings to send it: read from its
// terminfo entry (a multiplexer's by what it is, not by the TERM it was
// given), or a conservative core every emulator handles when there is none,
// then corrected by the measured rules that no entry states. Strings are
// expanded for every position and count the page can need, so that the
// encoder prices each way by its real length.
#include <array>
#include <string>

#include <vantwin/platform/terminal/capability_source.hpp>
#include <vantwin/platform/terminal/entry_choice.hpp>
#include <vantwin/platform/terminal/expansion.hpp>
#include <vantwin/platform/terminal/glyphs.hpp>
#include <vantwin/platform/terminal/key_table.hpp>
#include <vantwin/platform/terminal/measured_rules.hpp>
#include <vantwin/platform/terminal/terminal_size.hpp>

namespace vantwin::platform {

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
  AppliedRules rules;

  bool addressable() const { return !cup.empty(); }
  bool can_repeat() const { return rep.parts(2).usable; }
  bool colours() const { return colour_mode != ColourMode::none; }
  bool bold_for_bright() const { return colour_mode == ColourMode::none || colour_mode == ColourMode::eight_bold; }
};

// The terminal's own attributes and its normal character set: what ends
// every exit but the hand-over (sgr0, and rmacs where it leaves the
// line-drawing set on).
std::string attributes_reset(const TerminalCaps& caps);

// Alt as an Esc before the key by private mode `mode` (0: none): saved and
// set, set again, put back.
struct AltEscape {
  std::string on, again, off;
};
AltEscape alt_escape(int mode);

// Every string of `entry` (read as `entry_name`, "" for the core) checked,
// one that would not expand safely counting as missing; then the measured
// rules applied where the program runs, and every string expanded. `label` names
// it in messages (the entry's name by default); `term_colours` are those of
// the outer terminal's entry that TERM names inside GNU screen
// (screen.<outer>; 0 for any other TERM).
TerminalCaps describe(CapabilitySource entry, std::string entry_name, const Surroundings& where, std::string label = "",
                      int term_colours = 0);

// The entry checked as describe() checks it.
CapabilitySource checked(CapabilitySource entry);
// The description of `decided` (an entry checked, the rules applied, as
// `applied` says) where the program runs, labelled `label`.
TerminalCaps expanded_description(const CapabilitySource& decided, const Surroundings& where, AppliedRules applied,
                                  std::string label);

// The terminal this program writes to: the multiplexer's rules inside tmux
// or GNU screen; else TERM's entry; else the core (an unset or empty TERM,
// or one this machine has no entry for); the measured rules on top.
TerminalCaps caps_for(const Surroundings& where);
// The same with the entry already chosen (no terminfo lookup).
TerminalCaps caps_for(const Surroundings& where, const ChosenEntry& chosen);
// The same for a given TERM, COLORTERM and multiplexer in UTF-8 (for tests
// and tools).
TerminalCaps caps_for(const char* term, const char* colorterm, Multiplexer multiplexer);

}  // namespace vantwin::platform
