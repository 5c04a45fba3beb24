// SPDX-License-Identifier: MIT
#include <vantwin/platform/terminal/colour_ways.hpp>

namespace vantwin::platform {
namespace {

// 256 colours send each colour as the palette entry nearest to it where the
// terminal reported its palette, else brown as entry 130, which every
// terminal measured shows as #AF5F00, where ANSI 3 is a yellow in nearly
// every palette, and the others as the user's ANSI ones (README). With 16
// or 8 each colour is its own ANSI one: the nearest there could be red for
// brown.
bool indexed(const CapabilitySource& s, int least) { return s.colors >= least && !s.setaf.empty() && !s.setab.empty(); }
constexpr ColourWay colour_ways[] = {
    {ColourMode::truecolour, [](const CapabilitySource& s) { return s.truecolour; }, nullptr},
    {ColourMode::indexed_256, [](const CapabilitySource& s) { return indexed(s, 256); }, nearest_entry},
    {ColourMode::sixteen, [](const CapabilitySource& s) { return indexed(s, 16); },
     [](int colour, const Palette&) { return ansi_colour(colour); }},
    {ColourMode::eight_bold, [](const CapabilitySource& s) { return indexed(s, 8); },
     [](int colour, const Palette&) { return ansi_colour(colour) & 7; }},
};

}  // namespace

const ColourWay* colour_way(const CapabilitySource& decided) {
  for (const ColourWay& way : colour_ways)
    if (way.allowed(decided)) return &way;
  return nullptr;
}

std::array<int, 4> possible_indexes(int colour) {
  return {ansi_colour(colour), ansi_colour(colour) & 7, fixed_neighbours[static_cast<std::size_t>(colour & 15)],
          colour_256(colour)};
}

SgrPiece rgb_piece(bool background, int colour) {
  const auto& rgb = adapter_rgb[static_cast<std::size_t>(colour)];
  std::string params = (background ? "48;2;" : "38;2;") + std::to_string(rgb.r) + ";" + std::to_string(rgb.g) + ";" +
                       std::to_string(rgb.b);
  SgrPiece piece = sgr_piece("\x1b[" + params + "m");
  piece.truecolour = true;
  return piece;
}

}  // namespace vantwin::platform
