// SPDX-License-Identifier: MIT
#include "bench/greedy_encoder.hpp"

namespace bench {
namespace {

using vantwin::platform::page_cells;
using vantwin::platform::page_columns;

// Blanks made by update keep only the bits 0x70, so they never equal this value. After a clear
// every cell therefore differs and is written, blanks included.
constexpr std::uint8_t own_colours = 0xFF;

}  // namespace

void GreedyEncoder::update(const vantwin::platform::Page& next, std::string& out) {
  if (!known_) clear(out);
  for (std::size_t i = 0; i < page_cells; ++i) {
    const std::uint8_t ch = next.cells[2 * i], attr = next.cells[2 * i + 1];
    // A space with attribute 0x1F becomes {32, 0x10}; if only its foreground changes later,
    // nothing is sent.
    const Look look = ch == 0 || ch == 32 ? Look{32, static_cast<std::uint8_t>(attr & 0x70)} : Look{ch, attr};
    if (look != shown_[i]) cell(static_cast<int>(i), look, out);
  }
  place_cursor(next, out);
}

// The terminal's own colours, its normal character set, then a clear.
void GreedyEncoder::clear(std::string& out) {
  if (caps_.glyphs.uses_alternate()) out += caps_.glyphs.enacs();
  // The reset comes before the clear because many terminals fill erased cells with the current
  // background.
  out += caps_.sgr0.raw;
  pen_ = Pen{};
  if (caps_.glyphs.uses_alternate()) out += caps_.glyphs.rmacs();
  alternate_ = false;
  if (!caps_.clear.empty()) {
    out += caps_.clear;
  } else {
    // The erase runs from the cursor to the end of the screen, so the cursor must be at the first
    // cell beforehand.
    out += caps_.home.empty() ? caps_.cup[0] : caps_.home;
    out += caps_.ed;
  }
  cursor_ = 0;
  shown_.fill(Look{32, own_colours});
  known_ = true;
}

void GreedyEncoder::cell(int index, Look look, std::string& out) {
  const vantwin::platform::Glyph& glyph = caps_.glyphs[look.ch];
  // An unknown position compares unequal to any index, so it forces an address.
  if (cursor_ != index) out += caps_.cup[static_cast<std::size_t>(index)];
  pen_for(look, out);
  // Tested after pen_for, since a reset there can make the character set unknown; the empty value
  // then differs from either state and the switch is sent again.
  if (caps_.glyphs.uses_alternate() && alternate_ != glyph.alternate) {
    out += glyph.alternate ? caps_.glyphs.smacs() : caps_.glyphs.rmacs();
    alternate_ = glyph.alternate;
  }
  out += glyph.view();
  shown_[static_cast<std::size_t>(index)] = look;
  // Past the last column the cursor waits to wrap: where it is, is unknown.
  cursor_ = (index + 1) % page_columns == 0 ? std::nullopt : std::optional<int>(index + 1);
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
  // A blank leaves blink and bold running, which saves a reset between words.
  if (!blank && ((pen_.blink && !blink) || (pen_.bold && !bold))) {
    out += caps_.sgr0.raw;
    // The reset also drops the colours, so both go back to -1 and are sent again below if needed.
    pen_ = Pen{};
    if (!caps_.sgr0.other.empty()) alternate_.reset();
  }
  if (blink && !pen_.blink) out += caps_.blink.raw, pen_.blink = true;
  if (bold && !pen_.bold) out += caps_.bold.raw, pen_.bold = true;
  if (!caps_.colours()) return;
  // A blank leaves pen_.fg alone, so the next glyph is compared with the foreground last sent.
  if (!blank && pen_.fg != fg) out += caps_.foreground[static_cast<std::size_t>(fg)].raw, pen_.fg = fg;
  if (pen_.bg != bg) out += caps_.background[static_cast<std::size_t>(bg)].raw, pen_.bg = bg;
}

void GreedyEncoder::place_cursor(const vantwin::platform::Page& next, std::string& out) {
  // Row and column count from 1: row 25, column 80 gives 24 * 80 + 79 = 1999, the last cell.
  const int at = (next.cursor_row - 1) * page_columns + next.cursor_column - 1;
  if (next.cursor_visible && cursor_ != at && at >= 0 && at < static_cast<int>(page_cells)) {
    out += caps_.cup[static_cast<std::size_t>(at)];
    cursor_ = at;
  }
  // Empty until the first frame, which therefore sends one of the two strings whatever the
  // terminal showed before.
  if (cursor_shown_ == next.cursor_visible) return;
  out += next.cursor_visible ? caps_.cnorm : caps_.civis;
  cursor_shown_ = next.cursor_visible;
}

}  // namespace bench
