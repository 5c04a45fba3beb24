// SPDX-License-Identifier: MIT
#pragma once
// The fewest bytes in reading order: a shortest path over the cursor's and
// the pen's states through the cells of a frame, left to right and top to
// bottom, each changed cell written by a glyph, a repeat or an erase (the
// unchanged ones rewritten where that is shorter than a move), each way
// and move priced by this terminal's strings, with a clear of the whole
// screen first tried too. The attribute rules are the presenter's (blink
// and bold end only by the reset; bright as bold on 8 colours; no bold
// lines where they fuse). An encoding that exists, so the optimum is at
// most this; visiting the cells in another order may take fewer (grouping
// colours), which only the floor (bytes_floor.hpp) bounds. At each cell the
// 64 cheapest states are kept. For an 80x25 terminal.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vantwin/platform/page.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace bench {

class OrderedEncoder {
 public:
  explicit OrderedEncoder(const vantwin::platform::TerminalCaps& caps) : caps_(caps) {}

  // The bytes the shortest path in reading order takes from the frame shown
  // last to `next` (the first: after a clear in the terminal's colours).
  std::uint64_t update(const vantwin::platform::Page& next);

  struct Look {
    std::uint8_t ch = 0, attr = 0;
    bool operator==(const Look&) const = default;
  };
  // The pen and the cursor; -1: unknown.
  struct State {
    std::int8_t fg = -1, bg = -1, blink = -1, bold = -1, alternate = -1;
    bool reset_sent = false;
    std::int16_t row = -1, col = -1;
    bool operator==(const State&) const = default;
  };

 private:
  using Looks = std::array<Look, vantwin::platform::page_cells>;
  std::uint64_t path(const Looks& next, const Looks& shown, State start, State& end) const;
  std::size_t pen(State& st, Look look, bool settle) const;
  std::size_t move(const State& st, int r, int c) const;
  std::size_t glyph(State& st, int r, int c, Look look) const;

  const vantwin::platform::TerminalCaps& caps_;
  Looks shown_{};
  bool known_ = false;
  State state_;
  std::optional<bool> cursor_shown_;
};

}  // namespace bench
