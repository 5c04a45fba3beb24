// SPDX-License-Identifier: MIT
#include <string_view>

#include <vantwin/platform/terminal/capability_check.hpp>
#include <vantwin/platform/terminal/colour_ways.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/terminfo.hpp>

namespace vantwin::platform {
namespace {

// Fills the colour strings from the way colour_way picks for this entry. With no way the function
// returns early, so colour_mode stays none and bright colours fall back to bold. A way without an
// index function sends the adapter's RGB values; any other maps each adapter colour to a terminal
// index, which may depend on the reported palette, and expands setaf and setab with it.
void colours(const CapabilitySource& source, const Palette& reported, TerminalCaps& caps) {
  const ColourWay* way = colour_way(source);
  if (way == nullptr) return;
  caps.colour_mode = way->mode;
  for (int c = 0; c < 16; ++c) {
    const int index = way->index == nullptr ? 0 : way->index(c, reported);
    auto& fg = caps.foreground[static_cast<std::size_t>(c)];
    fg = way->index == nullptr ? rgb_piece(false, c) : sgr_piece(terminfo::expand(source.setaf, index));
    // Backgrounds exist for colours 0-7 only: the array has 8 entries against 16 foregrounds, so
    // going on here would write past its end.
    if (c >= 8) continue;
    auto& bg = caps.background[static_cast<std::size_t>(c)];
    bg = way->index == nullptr ? rgb_piece(true, c) : sgr_piece(terminfo::expand(source.setab, index));
  }
}

// Each string (checked already: describe() clears those that would not
// expand safely) expanded for each position and count the page can need.
void expand_moves(const CapabilitySource& source, TerminalCaps& caps) {
  // Tried at row 0, column 0 first: a cup that expands to nothing there leaves caps.cup empty,
  // which is what addressable() tests. The index is row * page_columns + column, so on an
  // 80-column page row 2, column 5 is entry 165.
  if (!terminfo::expand(source.cup, 0, 0).empty()) caps.cup = Expanded(source.cup, page_cells, page_columns);
  caps.hpa = Expanded(source.hpa, page_columns);
  caps.vpa = Expanded(source.vpa, page_rows);
  // Relative moves are indexed by count, not position, hence the one extra entry: a count of
  // page_columns must itself be a valid index, while hpa stops at page_columns - 1.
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
  // A mergeable reset is rebuilt from its SGR part alone, which drops whatever else sgr0 sends;
  // one that is not mergeable has to be repeated whole.
  caps.sgr0_again = caps.sgr0.mergeable ? sgr_piece(caps.sgr0.sgr) : caps.sgr0;
  caps.bold = sgr_piece(terminfo::expand(source.bold));
  caps.blink = sgr_piece(terminfo::expand(source.blink));
  // Where the entry says the palette report is wrong, an empty palette takes its place, so the
  // index choice does not rest on it.
  colours(source, source.palette_misreported ? Palette{} : where.reported.palette, caps);
  caps.civis = terminfo::expand(source.civis);
  caps.cnorm = terminfo::expand(source.cnorm);
  caps.bel = terminfo::expand(source.bel);
  if (source.alt_as_escape != 0) {
    AltEscape alt = alt_escape(source.alt_as_escape);
    caps.alt_escape_on = std::move(alt.on);
    caps.alt_escape_again = std::move(alt.again);
    caps.alt_escape_off = std::move(alt.off);
  }
  caps.sync_begin = terminfo::expand(source.sync, 1);
  caps.sync_end = terminfo::expand(source.sync, 2);
  // The pair is kept only whole: if either end is missing both are cleared, so that no update is
  // begun that cannot be ended.
  if (caps.sync_begin.empty() || caps.sync_end.empty()) caps.sync_begin.clear(), caps.sync_end.clear();
  const LineDrawingSet lines{source.acsc, terminfo::expand(source.smacs), terminfo::expand(source.rmacs),
                             terminfo::expand(source.enacs)};
  // Set before the glyphs are built, since they are encoded for this codeset.
  caps.codeset = source.decodes_utf8 ? "UTF-8" : where.codeset;
  caps.glyphs = Glyphs(caps.codeset, lines);
  caps.limits = source.limits;
  caps.keys = dialect_of(source.kf1);  // what the terminal sends, never expanded
}

}  // namespace

// Mode 7, for example, gives ESC[?7s ESC[?7h to switch on, ESC[?7h to set again and ESC[?7r to put
// back. Setting again leaves out the save, which would otherwise overwrite the user's own state
// with ours.
AltEscape alt_escape(int mode) {
  if (mode == 0) return {};
  const std::string prefix = "\x1b[?" + std::to_string(mode);
  const std::string again = prefix + "h";
  return {prefix + "s" + again, again, prefix + "r"};  // XTSAVE, then set; XTRESTORE
}

std::string attributes_reset(const TerminalCaps& caps) {
  std::string bytes = caps.sgr0.raw;
  // Many resets already hold rmacs, so it is added only when the glyphs use the alternate set and
  // sgr0 lacks it.
  if (caps.glyphs.uses_alternate() && bytes.find(caps.glyphs.rmacs()) == std::string::npos)
    bytes += caps.glyphs.rmacs();
  return bytes;
}

CapabilitySource checked(CapabilitySource entry) {
  // A string that is not safe to expand counts as missing.
  for (const StringCapability& c : string_capabilities)
    if (!terminfo::usable(entry.*c.member, c.parameters)) (entry.*c.member).clear();
  return entry;
}

TerminalCaps expanded_description(const CapabilitySource& decided, const Surroundings& where, AppliedRules applied,
                                  std::string label) {
  TerminalCaps caps;
  caps.rules = applied;
  caps.source = std::move(label);
  expand_moves(decided, caps);
  expand_drawing(decided, where, caps);
  return caps;
}

TerminalCaps describe(CapabilitySource entry, std::string entry_name, const Surroundings& where, std::string label,
                      int term_colours) {
  // The checked entry is kept unchanged beside the copy the rules write to, so a rule can read
  // what the entry said whatever an earlier rule decided.
  const CapabilitySource read = checked(std::move(entry));
  CapabilitySource decided = read;
  const AppliedRules applied = apply_rules(entry_name, where, read, term_colours, decided);
  // The name is moved from only here, after apply_rules has used it.
  return expanded_description(decided, where, applied, label.empty() ? std::move(entry_name) : std::move(label));
}

TerminalCaps caps_for(const Surroundings& where) { return caps_for(where, chosen_entry(where)); }

TerminalCaps caps_for(const Surroundings& where, const ChosenEntry& chosen) {
  return describe(chosen.source, chosen.entry, where, chosen.label, chosen.outer_colours);
}

TerminalCaps caps_for(const char* term, const char* colorterm, Multiplexer multiplexer) {
  return caps_for(surroundings_for(term, colorterm, multiplexer));
}

}  // namespace vantwin::platform
