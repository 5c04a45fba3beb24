// SPDX-License-Identifier: MIT
#include <algorithm>

#include <vantwin/platform/terminal/colour_ways.hpp>
#include <vantwin/platform/terminal/describer.hpp>
#include <vantwin/platform/terminal/measured_rules.hpp>
#include <vantwin/platform/terminal/terminfo.hpp>

namespace vantwin::platform {
namespace {

// The palette of a terminal that answered none, or one that misreports it.
const Palette unreported{};

// Room in every string for what the rules may set in it.
void make_room_for_rules(CapabilitySource& s) {
  for (const StringCapability& c : string_capabilities)
    (s.*c.member).reserve(std::max((s.*c.member).size(), longest_granted));
}

// Emptied in place rather than replaced by a new piece: clear() keeps each string's buffer, so a
// later description can put a colour back without allocating.
void clear(SgrPiece& piece) {
  piece.raw.clear(), piece.other.clear(), piece.sgr.clear(), piece.params.clear();
  piece.mergeable = piece.truecolour = false;
}

// The longest of each part of the pieces made ahead, and room for them.
struct PieceRoom {
  std::size_t raw = 0, other = 0, sgr = 0, params = 0;
  void widen(const SgrPiece& p) {
    raw = std::max(raw, p.raw.size()), other = std::max(other, p.other.size());
    sgr = std::max(sgr, p.sgr.size()), params = std::max(params, p.params.size());
  }
  // Each part gets the longest size seen for that part over all the pieces, since any of them may
  // land in any slot. Capacity already there is asked for again, so the request never falls below
  // it.
  void give(SgrPiece& p) const {
    p.raw.reserve(std::max(p.raw.capacity(), raw)), p.other.reserve(std::max(p.other.capacity(), other));
    p.sgr.reserve(std::max(p.sgr.capacity(), sgr)), p.params.reserve(std::max(p.params.capacity(), params));
  }
};

// Called for each candidate in turn, it leaves room for the longest: after strings of 5 and 14
// characters the capacity is at least 14.
void make_room(std::string& s, const std::string& like) { s.reserve(std::max(s.capacity(), like.size())); }

// A linear search; null means the index was not expanded. The pointer is into the vector, so it
// holds only until the next push_back there.
template <class Pieces>
const SgrPiece* piece_at(const Pieces& pieces, int index) {
  for (const auto& p : pieces)
    if (p.index == index) return &p.piece;
  return nullptr;
}

}  // namespace

Describer::Describer(const ChosenEntry& chosen, const Surroundings& where, const TerminalCaps* first)
    : entry_name_(chosen.entry),
      label_(chosen.label.empty() ? chosen.entry : chosen.label),
      term_colours_(chosen.outer_colours),
      read_(checked(chosen.source)) {
  // The rules work on a copy; read_ is what describe_into() starts from each time, so that one
  // decision never builds on another.
  first_decided_ = read_;
  const AppliedRules applied = apply_rules(entry_name_, where, read_, term_colours_, first_decided_);
  first_ = first != nullptr ? *first : expanded_description(first_decided_, where, applied, label_);
  // The copy comes before the reserving, which measures the strings as they are. make_ahead()
  // comes last, as it needs first_decided_ and first_.
  decided_ = read_;
  make_room_for_rules(decided_);
  make_ahead(where);
}

// Whatever the rules may decide from the answers: the colours by the
// entry's strings, the granted ones and 24-bit; the glyphs in the locale's
// set and in UTF-8; Alt as Esc or not.
void Describer::make_ahead(const Surroundings& where) {
  add_indexed(first_decided_.setaf, first_decided_.setab);
  add_indexed(read_.setaf, read_.setab);
  add_indexed(std::string(granted_setaf), std::string(granted_setab));
  // Sixteen foregrounds but eight backgrounds: colours 8 to 15 are made for the foreground only,
  // here and in add_indexed().
  for (int c = 0; c < 16; ++c) rgb_foreground_[static_cast<std::size_t>(c)] = rgb_piece(false, c);
  for (int c = 0; c < 8; ++c) rgb_background_[static_cast<std::size_t>(c)] = rgb_piece(true, c);
  add_glyphs(first_.codeset);
  add_glyphs(where.codeset);
  add_glyphs("UTF-8");
  add_alt(first_decided_.alt_as_escape);
  add_alt(granted_alt_as_escape);
}

// Pieces are kept by the pair of strings they were expanded from, and a pair already known is
// skipped. With either string empty nothing is made, so choose_colours() finds no match for such a
// pair.
void Describer::add_indexed(const std::string& setaf, const std::string& setab) {
  if (setaf.empty() || setab.empty()) return;
  for (const IndexedColours& known : indexed_)
    if (known.setaf == setaf && known.setab == setab) return;
  IndexedColours colours{setaf, setab, {}, {}};
  for (int c = 0; c < 16; ++c) {
    for (int index : possible_indexes(c)) {
      // Two colours may share a possible index; it is expanded once for each of foreground and
      // background.
      if (piece_at(colours.foreground, index) == nullptr)
        colours.foreground.push_back({index, sgr_piece(terminfo::expand(setaf, index))});
      if (c < 8 && piece_at(colours.background, index) == nullptr)
        colours.background.push_back({index, sgr_piece(terminfo::expand(setab, index))});
    }
  }
  indexed_.push_back(std::move(colours));
}

// The line-drawing strings are those of the first decision, so a set fits a later decision only
// where that one keeps the same strings.
void Describer::add_glyphs(const std::string& codeset) {
  for (const GlyphSet& known : glyph_sets_)
    if (known.codeset == codeset) return;
  const CapabilitySource& s = first_decided_;
  const LineDrawingSet lines{s.acsc, terminfo::expand(s.smacs), terminfo::expand(s.rmacs), terminfo::expand(s.enacs)};
  glyph_sets_.push_back({codeset, Glyphs(codeset, lines)});
}

void Describer::add_alt(int mode) {
  // Mode 0 needs no strings: choose_alt() just empties them.
  if (mode == 0) return;
  for (const AltModes& known : alt_modes_)
    if (known.mode == mode) return;
  alt_modes_.push_back({mode, alt_escape(mode)});
}

// The longest sizes must be gathered from all the pieces before any room is given. The result
// should be moved, not copied, into its place: a copied string need not keep spare capacity.
TerminalCaps Describer::room() const {
  TerminalCaps caps = first_;
  PieceRoom longest;
  for (const IndexedColours& colours : indexed_) {
    for (const IndexedPiece& p : colours.foreground) longest.widen(p.piece);
    for (const IndexedPiece& p : colours.background) longest.widen(p.piece);
  }
  for (const SgrPiece& p : rgb_foreground_) longest.widen(p);
  for (const SgrPiece& p : rgb_background_) longest.widen(p);
  for (SgrPiece& p : caps.foreground) longest.give(p);
  for (SgrPiece& p : caps.background) longest.give(p);
  for (const GlyphSet& set : glyph_sets_) make_room(caps.codeset, set.codeset);
  for (const AltModes& alt : alt_modes_) {
    make_room(caps.alt_escape_on, alt.strings.on);
    make_room(caps.alt_escape_again, alt.strings.again);
    make_room(caps.alt_escape_off, alt.strings.off);
  }
  return caps;
}

// decided_ is a work area shared by all calls, so two must not run at once. Assigning read_ to it
// drops what the last call decided and can reuse the room reserved in the constructor.
void Describer::describe_into(const Surroundings& where, TerminalCaps& caps) {
  decided_ = read_;
  const AppliedRules applied = apply_rules(entry_name_, where, read_, term_colours_, decided_);
  // The order matters: drawn_as_first() must hold before pieces are chosen. Fields the choosers do
  // not set stay as `caps` had them, which is why it has to start as room()'s copy of the first
  // description. A chooser may fail after writing some fields; that does no harm, as the whole of
  // `caps` is then replaced below.
  if (drawn_as_first() && choose_colours(where, caps) && choose_glyphs(where, caps) && choose_alt(caps)) {
    caps.rules = applied;
    caps.limits = decided_.limits;
    return;
  }
  caps = expanded_description(decided_, where, applied, label_);
}

// Everything but the colours, the glyphs' set and Alt is as the first
// description has it: no rule that reads an answer changes more.
bool Describer::drawn_as_first() const {
  for (const StringCapability& c : string_capabilities) {
    if (c.member == &CapabilitySource::setaf || c.member == &CapabilitySource::setab) continue;
    if (decided_.*c.member != first_decided_.*c.member) return false;
  }
  return decided_.bce == first_decided_.bce;
}

// False means a piece was not made ahead, not that the terminal lacks colours: that case empties
// the pieces and returns true.
bool Describer::choose_colours(const Surroundings& where, TerminalCaps& caps) const {
  const ColourWay* way = colour_way(decided_);
  if (way == nullptr) {
    caps.colour_mode = ColourMode::none;
    for (SgrPiece& p : caps.foreground) clear(p);
    for (SgrPiece& p : caps.background) clear(p);
    return true;
  }
  caps.colour_mode = way->mode;
  // A way without an index function takes the 24-bit pieces, which do not depend on the palette.
  if (way->index == nullptr) {
    std::copy(rgb_foreground_.begin(), rgb_foreground_.end(), caps.foreground.begin());
    std::copy(rgb_background_.begin(), rgb_background_.end(), caps.background.begin());
    return true;
  }
  const auto colours = std::find_if(indexed_.begin(), indexed_.end(), [this](const IndexedColours& c) {
    return c.setaf == decided_.setaf && c.setab == decided_.setab;
  });
  if (colours == indexed_.end()) return false;
  // A misreported palette counts as none: the default one stands in for the answer.
  const Palette& palette = decided_.palette_misreported ? unreported : where.reported.palette;
  for (int c = 0; c < 16; ++c) {
    const int index = way->index(c, palette);
    const SgrPiece* fg = piece_at(colours->foreground, index);
    if (fg == nullptr) return false;
    caps.foreground[static_cast<std::size_t>(c)] = *fg;
    // Colour 7 sets both a foreground and a background, colour 8 a foreground only.
    if (c >= 8) continue;
    const SgrPiece* bg = piece_at(colours->background, index);
    if (bg == nullptr) return false;
    caps.background[static_cast<std::size_t>(c)] = *bg;
  }
  return true;
}

// A terminal found to decode UTF-8 gets the UTF-8 set whatever the locale says: with the locale in
// ISO-8859-1 the set chosen is still "UTF-8". Otherwise the locale's name must match a set's
// exactly.
bool Describer::choose_glyphs(const Surroundings& where, TerminalCaps& caps) const {
  const std::string_view codeset = decided_.decodes_utf8 ? std::string_view("UTF-8") : where.codeset;
  for (const GlyphSet& set : glyph_sets_) {
    if (set.codeset != codeset) continue;
    caps.codeset = set.codeset;
    caps.glyphs = set.glyphs;
    return true;
  }
  return false;
}

// Mode 0 is a success with empty strings, whose buffers stay for a later mode. Another mode must
// be one add_alt() was given, or the terminal is described afresh.
bool Describer::choose_alt(TerminalCaps& caps) const {
  if (decided_.alt_as_escape == 0) {
    caps.alt_escape_on.clear(), caps.alt_escape_again.clear(), caps.alt_escape_off.clear();
    return true;
  }
  for (const AltModes& alt : alt_modes_) {
    if (alt.mode != decided_.alt_as_escape) continue;
    caps.alt_escape_on = alt.strings.on;
    caps.alt_escape_again = alt.strings.again;
    caps.alt_escape_off = alt.strings.off;
    return true;
  }
  return false;
}

}  // namespace vantwin::platform
