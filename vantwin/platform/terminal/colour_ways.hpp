// SPDX-License-Identifier: MIT
#pragma once
// The ways adapter colours can go to a terminal, best first: the first the
// described entry allows is taken.
#include <array>
#include <optional>

#include <vantwin/platform/terminal/capability_source.hpp>
#include <vantwin/platform/terminal/expansion.hpp>
#include <vantwin/platform/terminal/palette.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace vantwin::platform {

using Palette = std::array<std::optional<Rgb>, 256>;

struct ColourWay {
  ColourMode mode;
  bool (*allowed)(const CapabilitySource&);
  // The palette index of adapter colour 0-15; none for 24-bit colours.
  int (*index)(int colour, const Palette& reported);
};

// The way `decided` (the rules applied) allows first; none where it has no
// colours.
const ColourWay* colour_way(const CapabilitySource& decided);

// The palette indexes the ways may choose for adapter colour 0-15, whatever
// the palette answered (some may be alike).
std::array<int, 4> possible_indexes(int colour);

// Adapter colour 0-15 as a 24-bit SGR, foreground or background.
SgrPiece rgb_piece(bool background, int colour);

}  // namespace vantwin::platform
