// SPDX-License-Identifier: MIT
#include "bench/bytes_floor.hpp"

#include <algorithm>
#include <limits>
#include <set>

namespace bench {
namespace {

using vantwin::platform::page_cells;
using vantwin::platform::page_columns;
using vantwin::platform::page_rows;

// Prices a frame change from below. The constructor reduces the terminal's strings to the fewest
// bytes that a repeat, an erase, a colour change and a clear can take, and update weighs these
// against the cells that differ. For that, update turns the page into comparable looks, calls
// floor against the last frame and then against the blanks a clear may leave, and keeps the least.
// The looks are stored for the next call, so frames must come in display order.
constexpr std::size_t none = std::numeric_limits<std::size_t>::max() / 4;
constexpr std::uint8_t own_colours = 0xFF;  // the blank a clear in the terminal's colours leaves

std::size_t shortest(const vantwin::platform::Expanded& strings) {
  std::size_t n = none;
  if (strings.empty()) return n;
  // Index i is a count of cells, so 0 is passed over. Empty entries are skipped too, or they would
  // make the shortest length 0.
  for (std::size_t i = 1; i <= page_columns; ++i)
    if (!strings[i].empty()) n = std::min(n, strings[i].size());
  return n;
}

}  // namespace

BytesFloor::BytesFloor(const vantwin::platform::TerminalCaps& caps) : caps_(caps) {
  // rep_ takes just the bytes around the repeated glyph, since floor adds the glyph's own; 0 marks
  // that no usable count has been found yet.
  if (caps.can_repeat())
    for (std::size_t n = 2; n <= page_columns; ++n)
      if (const auto parts = caps.rep.parts(n); parts.usable)
        rep_ = rep_ == 0 ? parts.before.size() + parts.after.size()
                         : std::min(rep_, parts.before.size() + parts.after.size());
  if (rep_ == 0) rep_ = none;
  erase_ = std::min(shortest(caps.ech), caps.el.empty() ? none : caps.el.size());
  colour_ = none;
  for (const auto& p : caps.foreground) colour_ = std::min(colour_, p.raw.empty() ? none : p.raw.size());
  for (const auto& p : caps.background) colour_ = std::min(colour_, p.raw.empty() ? none : p.raw.size());
  if (!caps.colours()) colour_ = 0;
  clear_ = caps.clear.empty() ? none : caps.clear.size();
  if (!caps.ed.empty()) clear_ = std::min(clear_, caps.ed.size() + std::min(caps.home.empty() ? none : caps.home.size(), caps.cup.empty() ? none : caps.cup[0].size()));
}

std::uint64_t BytesFloor::update(const vantwin::platform::Page& next) {
  Looks looks;
  for (std::size_t i = 0; i < page_cells; ++i) {
    const std::uint8_t ch = next.cells[2 * i], attr = next.cells[2 * i + 1];
    looks[i] = ch == 0 || ch == 32 ? Look{32, static_cast<std::uint8_t>(attr & 0x70)} : Look{ch, attr};
  }
  std::uint64_t bytes = 0;
  if (known_) {
    bytes = floor(looks, shown_);
    // Or a clear first, to any blank it may leave.
    Looks cleared;
    for (int bg = -1; bg < 8; ++bg) {
      cleared.fill(bg < 0 ? Look{32, own_colours} : Look{32, static_cast<std::uint8_t>(bg << 4)});
      // A clear that alone costs as much as the best so far can't lower it, so floor isn't run.
      if (clear_ < bytes) bytes = std::min(bytes, clear_ + floor(looks, cleared));
    }
  }
  shown_ = looks;
  known_ = true;
  return bytes;
}

std::uint64_t BytesFloor::floor(const Looks& next, const Looks& shown) const {
  std::uint64_t bytes = 0;
  std::set<int> fgs, bgs;
  int rows = 0, wraps = 0;
  bool previous_ends = false;
  for (int r = 0; r < page_rows; ++r) {
    bool any = false;
    for (int c = 0; c < page_columns;) {
      const auto at = [&](int col) { return static_cast<std::size_t>(r * page_columns + col); };
      const Look look = next[at(c)];
      std::size_t changed = 0;
      int end = c;
      for (; end < page_columns && next[at(end)] == look; ++end) changed += next[at(end)] == shown[at(end)] ? 0U : 1U;
      if (changed > 0) {
        const bool blank = look.ch == 32;
        const std::size_t g = blank ? 1 : caps_.glyphs[look.ch].size;
        std::size_t cost = changed * g;
        // With one-byte glyphs, 6 changed cells and a rep_ of 4, the run costs min(6, 1 + 4) = 5.
        if (!caps_.glyphs[look.ch].alternate) cost = std::min(cost, g + rep_);
        if (blank) cost = std::min(cost, erase_);
        bytes += cost;
        if (!blank) fgs.insert(look.attr & 15);
        bgs.insert(look.attr == own_colours ? 16 : (look.attr >> 4) & 7);
        any = true;
      }
      c = end;
    }
    if (!any) {
      previous_ends = false;
      continue;
    }
    const bool starts = next[static_cast<std::size_t>(r * page_columns)] != shown[static_cast<std::size_t>(r * page_columns)];
    if (rows > 0 && previous_ends && starts) ++wraps;
    ++rows;
    const auto last = static_cast<std::size_t>(r * page_columns + page_columns - 1);
    previous_ends = next[last] != shown[last];
  }
  if (rows > 1) bytes += static_cast<std::uint64_t>(rows - 1 - wraps);
  // One attribute change may set both colours, so the larger set counts, not the sum: 3
  // foregrounds and 2 backgrounds add 2 changes, as the first colour may be set already.
  const std::size_t colours = std::max(fgs.size(), bgs.size());
  if (colours > 1) bytes += (colours - 1) * colour_;
  return bytes;
}

}  // namespace bench
