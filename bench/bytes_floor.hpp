// SPDX-License-Identifier: MIT
#pragma once
// A proven floor under the bytes any encoder can send for a frame with the
// same capabilities and colours, past the first frame (the terminal known
// to show the frame before): the reference our bytes are held to where the
// exact optimum is out of reach. Within the ways the encoder has (glyphs,
// repeats, erases, moves, attribute changes, a clear), in any order:
// - each maximal run of equal cells with a changed one in it is written by
//   ways that each cover one run: a glyph's bytes for each changed cell, or
//   one glyph and the shortest repeat, or the shortest erase for blanks;
// - each row with changes but the first is reached by a move of a byte at
//   least, unless the row before ends, and this one starts, with a change
//   (the cursor may wrap);
// - each colour needed but one is taken by an attribute change, the
//   shortest that changes one colour;
// - or the whole screen is cleared first (the shortest clear), and the
//   same holds for the cells that differ from the blank it leaves.
#include <array>
#include <cstdint>

#include <vantwin/platform/page.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace bench {

class BytesFloor {
 public:
  explicit BytesFloor(const vantwin::platform::TerminalCaps& caps);

  // The floor for turning the frame shown last into `next` (0 for the first).
  std::uint64_t update(const vantwin::platform::Page& next);

 private:
  struct Look {
    std::uint8_t ch = 0, attr = 0;
    bool operator==(const Look&) const = default;
  };
  using Looks = std::array<Look, vantwin::platform::page_cells>;
  std::uint64_t floor(const Looks& next, const Looks& shown) const;

  const vantwin::platform::TerminalCaps& caps_;
  Looks shown_{};
  bool known_ = false;
  std::size_t rep_ = 0, erase_ = 0, colour_ = 0, clear_ = 0;
};

}  // namespace bench
