// SPDX-License-Identifier: MIT
#include "bench/greedy_encoder.hpp"

#include <vector>

#include "bench/moves.hpp"

namespace bench {
namespace {

using vantwin::platform::page_cells;
using vantwin::platform::page_columns;
using vantwin::platform::page_rows;
using vantwin::platform::SgrPiece;

// Turns each page into terminal bytes in one pass over the cells, choosing locally at every step.
// For a changed cell, update has reach bring the cursor there and write_run cover the run from it,
// and both go through glyph and pen_for for the character set and attributes. The members for the
// cells shown, the pen, the character set and the cursor mirror the terminal, so whatever appends
// bytes must also update them, or later choices rest on a wrong screen. The first update clears
// the screen to bring mirror and terminal together.
constexpr std::uint8_t own_colours = 0xFF;

std::size_t at(int r, int c) { return static_cast<std::size_t>(r * page_columns + c); }

// The pieces of one pen change in one SGR where they allow it.
void merged(const std::vector<const SgrPiece*>& pieces, std::string& out) {
  // Pieces that can't merge go out at once, the others after them. Two or more share one SGR, with
  // their bytes outside it put in front: params 1 and 34 give ESC[1;34m, 7 bytes against 9 apart.
  std::vector<const SgrPiece*> mergeable;
  for (const SgrPiece* p : pieces) {
    if (p->mergeable) {
      mergeable.push_back(p);
    } else {
      out += p->raw;
    }
  }
  if (mergeable.size() == 1) out += mergeable[0]->raw;
  if (mergeable.size() < 2) return;
  for (const SgrPiece* p : mergeable) out += p->other;
  out += "\x1b[";
  for (std::size_t i = 0; i < mergeable.size(); ++i) out += (i > 0 ? ";" : "") + mergeable[i]->params;
  out += 'm';
}

}  // namespace

void GreedyEncoder::update(const vantwin::platform::Page& next, std::string& out) {
  std::array<Look, page_cells> looks;
  for (std::size_t i = 0; i < page_cells; ++i) {
    const std::uint8_t ch = next.cells[2 * i], attr = next.cells[2 * i + 1];
    looks[i] = ch == 0 || ch == 32 ? Look{32, static_cast<std::uint8_t>(attr & 0x70)} : Look{ch, attr};
  }
  // This must come before the comparison below, as it fills shown_. The blank it leaves has
  // attribute 0xFF, which no blank in looks can have, so on the first frame every cell counts as
  // changed.
  if (!known_) clear(out);
  for (int r = 0; r < page_rows; ++r)
    for (int c = 0; c < page_columns;) {
      if (looks[at(r, c)] == shown_[at(r, c)]) {
        ++c;
        continue;
      }
      reach(r, c, looks, out);
      c = write_run(r, c, looks, out);
    }
  place_cursor(next, out);
}

// The terminal's own colours, its normal character set, then a clear.
void GreedyEncoder::clear(std::string& out) {
  // The reset comes before the clear, so that the screen is blanked in the terminal's own colours
  // rather than in a background left from before.
  if (caps_.glyphs.uses_alternate()) out += caps_.glyphs.enacs();
  out += caps_.sgr0.raw;
  pen_ = Pen{};
  if (caps_.glyphs.uses_alternate()) out += caps_.glyphs.rmacs();
  alternate_ = false;
  if (!caps_.clear.empty()) {
    out += caps_.clear;
  } else {
    out += caps_.home.empty() ? caps_.cup[0] : caps_.home;
    out += caps_.ed;
  }
  row_ = col_ = 0;
  shown_.fill(Look{32, own_colours});
  known_ = true;
}

// The cheapest move to (r, c), or the cells between rewritten where the
// cursor is on the row before them and that is no longer.
void GreedyEncoder::reach(int r, int c, const std::array<Look, page_cells>& next, std::string& out) {
  const std::size_t move = cheapest_move(caps_, row_, col_, r, c, nullptr);
  if (move == 0) return;
  // Rewriting is tried only if the gap has no more cells than the move has bytes; a tie goes to
  // rewriting. An unknown column (-1) rules it out.
  if (row_ == r && col_ >= 0 && col_ < c && static_cast<std::size_t>(c - col_) <= move) {
    const std::string start = out;
    const int row = row_, col = col_;
    const Pen pen = pen_;
    const auto alternate = alternate_;
    for (int g = col_; g < c; ++g) glyph(r, g, next[at(r, g)], out);
    // The trial may be longer than the gap, because pen or character set changes add to it. Then
    // output, cursor, pen and set are put back. shown_ needs no restoring: the cells rewritten
    // already had the looks wanted.
    if (out.size() - start.size() <= move) return;
    out = start;
    row_ = row, col_ = col, pen_ = pen, alternate_ = alternate;
  }
  cheapest_move(caps_, row_, col_, r, c, &out);
  row_ = r;
  col_ = c;
}

// The run of equal cells at column c to its last changed cell, the
// cheapest way for it alone; the column after it.
int GreedyEncoder::write_run(int r, int c, const std::array<Look, page_cells>& next, std::string& out) {
  const Look look = next[at(r, c)];
  // The cell at c is known to have changed, so last is at least c and the column returned moves
  // forward.
  int stop = c, last = c;
  for (; stop < page_columns && next[at(r, stop)] == look; ++stop)
    if (next[at(r, stop)] != shown_[at(r, stop)]) last = stop;
  const int n = last - c + 1;
  const auto& g = caps_.glyphs[look.ch];
  const bool blank = look.ch == 32;
  std::size_t changed = 0;
  for (int i = c; i <= last; ++i) changed += next[at(r, i)] != shown_[at(r, i)] ? 1U : 0U;
  std::size_t best = changed * g.size;
  enum { by_glyphs, by_repeat, by_erase, by_erase_line } way = by_glyphs;
  // A repeat never ends on the last column where the terminal may wrap there.
  const int repeated = n - (last == page_columns - 1 ? 1 : 0);
  // The argument is kept at 2 or more even where no repeat fits; the test below then rejects it.
  // For a run of 20 that ends on the last column, 19 cells are repeated and one glyph follows:
  // with 4 bytes around the glyph, 1 + 4 + 1 = 6.
  const auto parts = caps_.rep.parts(static_cast<std::size_t>(std::max(repeated, 2)));
  if (caps_.can_repeat() && !g.alternate && g.size == 1 && repeated >= 2 &&
      parts.usable) {
    const std::size_t cost =
        g.size + parts.before.size() + parts.after.size() + static_cast<std::size_t>(n - repeated) * g.size;
    if (cost < best) best = cost, way = by_repeat;
  }
  // An erase stands in for blanks only with bce, where the erased cells take the pen's background.
  // Equal costs keep the way found earlier.
  if (blank && caps_.bce && !caps_.ech.empty() && caps_.ech[static_cast<std::size_t>(n)].size() < best)
    best = caps_.ech[static_cast<std::size_t>(n)].size(), way = by_erase;
  if (blank && caps_.bce && !caps_.el.empty() && stop == page_columns && caps_.el.size() < best)
    best = caps_.el.size(), way = by_erase_line;
  switch (way) {
    case by_glyphs:
      for (int i = c; i <= last; ++i)
        if (next[at(r, i)] != shown_[at(r, i)]) {
          reach(r, i, next, out);
          glyph(r, i, look, out);
        }
      break;
    case by_repeat:
      pen_for(look, out);
      // An unknown character set also compares unequal to false, so the switch is sent then as
      // well.
      if (caps_.glyphs.uses_alternate() && alternate_ != false) out += caps_.glyphs.rmacs(), alternate_ = false;
      out += parts.before;
      out += g.view();
      out += parts.after;
      row_ = r;
      col_ = c + repeated >= page_columns ? -1 : c + repeated;
      for (int i = c; i < c + repeated; ++i) shown_[at(r, i)] = look;
      if (repeated < n) glyph(r, last, look, out);
      break;
    case by_erase:
      pen_for(look, out);
      // The cursor stays at c after an erase, so row_ and col_ are left alone and the next reach
      // starts from there.
      out += caps_.ech[static_cast<std::size_t>(n)];
      for (int i = c; i <= last; ++i) shown_[at(r, i)] = look;
      break;
    case by_erase_line:
      pen_for(look, out);
      out += caps_.el;
      // The erase goes on past the last changed cell, but the run reaches the line's end, so those
      // cells get the look they should have.
      for (int i = c; i < page_columns; ++i) shown_[at(r, i)] = look;
      return page_columns;
  }
  return last + 1;
}

void GreedyEncoder::glyph(int r, int c, Look look, std::string& out) {
  const vantwin::platform::Glyph& g = caps_.glyphs[look.ch];
  pen_for(look, out);
  if (caps_.glyphs.uses_alternate() && alternate_ != g.alternate) {
    out += g.alternate ? caps_.glyphs.smacs() : caps_.glyphs.rmacs();
    alternate_ = g.alternate;
  }
  out += g.view();
  shown_[at(r, c)] = look;
  row_ = r;
  // Past the last column the cursor waits to wrap: where it is, is unknown.
  col_ = c + 1 >= page_columns ? -1 : c + 1;
}

// The same attributes as the presenter's: a blank needs its background
// only; bright as bold where colours are 8 (never on lines); blink and
// bold end only by the reset.
void GreedyEncoder::pen_for(Look look, std::string& out) {
  const bool blank = look.ch == 32;
  const int fg = look.attr & 15, bg = (look.attr >> 4) & 7;
  const bool blink = !blank && (look.attr & 0x80) != 0 && !caps_.blink.raw.empty();
  const bool bold =
      !blank && caps_.bold_for_bright() && fg >= 8 && !caps_.bold.raw.empty() && !caps_.glyphs[look.ch].line;
  std::vector<const SgrPiece*> pieces;
  // Blanks don't ask for the reset, so blink or bold can stay on across them and cost nothing if
  // the next glyph needs it again.
  if (!blank && ((pen_.blink && !blink) || (pen_.bold && !bold))) {
    pieces.push_back(&caps_.sgr0);
    pen_ = Pen{};
    // The bytes sent with the reset may touch the character set, so it counts as unknown and the
    // next glyph selects it again.
    if (!caps_.sgr0.other.empty()) alternate_.reset();
  }
  if (blink && !pen_.blink) pieces.push_back(&caps_.blink), pen_.blink = true;
  if (bold && !pen_.bold) pieces.push_back(&caps_.bold), pen_.bold = true;
  if (caps_.colours()) {
    if (!blank && pen_.fg != fg) pieces.push_back(&caps_.foreground[static_cast<std::size_t>(fg)]), pen_.fg = fg;
    if (pen_.bg != bg) pieces.push_back(&caps_.background[static_cast<std::size_t>(bg)]), pen_.bg = bg;
  }
  merged(pieces, out);
}

void GreedyEncoder::place_cursor(const vantwin::platform::Page& next, std::string& out) {
  // The page counts the cursor from 1. If it is hidden or off the page, it stays where the last
  // write left it, and the next frame starts there.
  const int r = next.cursor_row - 1, c = next.cursor_column - 1;
  if (next.cursor_visible && r >= 0 && r < page_rows && c >= 0 && c < page_columns) {
    cheapest_move(caps_, row_, col_, r, c, &out);
    row_ = r;
    col_ = c;
  }
  if (cursor_shown_ == next.cursor_visible) return;
  out += next.cursor_visible ? caps_.cnorm : caps_.civis;
  cursor_shown_ = next.cursor_visible;
}

}  // namespace bench
