// SPDX-License-Identifier: MIT
#pragma once
// The colour adapter's sixteen colours as terminals know them: their ANSI
// numbers, the adapter's own RGB values, and the palette entry nearest to
// each where a terminal reports its palette.
#include <array>
#include <cstdint>
#include <optional>

namespace vantwin::platform {

// The ANSI (and 256-colour) index of adapter colour 0-15: the adapter numbers
// blue-green-red, ANSI red-green-blue; 8-15 are the bright ones.
constexpr int ansi_colour(int colour) {
  constexpr std::array<int, 8> order = {0, 4, 2, 6, 1, 5, 3, 7};
  return order[static_cast<std::size_t>(colour & 7)] + (colour & 8);
}

// The index of adapter colour 0-15 on a terminal of 256 colours that did
// not report its palette: the ANSI one, but brown as the fixed entry 130
// (#AF5F00), which every terminal measured shows alike, where ANSI 3 is a
// yellow in nearly every palette. The others stay ANSI (the user's palette,
// coherent with the terminal's own background).
constexpr int colour_256(int colour) { return (colour & 15) == 6 ? 130 : ansi_colour(colour); }

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The adapter's own RGB values, for terminals that take 24-bit colour and
// for choosing among the entries of a reported palette.
// clang-format off
inline constexpr std::array<Rgb, 16> adapter_rgb = {{
    {0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170},
    {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
    {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
}};
// clang-format on

// The entry of xterm's fixed 256-colour palette (the 6x6x6 cube from 16,
// the greys from 232) nearest to each adapter colour by CIEDE2000: the one
// besides its ANSI entry that a 256-colour terminal is asked about.
inline constexpr std::array<int, 16> fixed_neighbours = {16,  19, 34, 37, 124, 127, 130, 248,
                                                         240, 63, 83, 87, 203, 207, 227, 231};

// A colour in CIELAB (D65).
struct Lab {
  double l, a, b;
};

// The CIEDE2000 colour difference of two sRGB colours (D65): about 1 is
// the least difference an eye tells, 10 a clearly other shade.
double ciede2000(Rgb a, Rgb b);
double ciede2000_lab(Lab a, Lab b);

// Within this difference of the adapter's colour a palette entry shows that
// colour: the ANSI entry is kept there (the user's own shade of it, and the
// shorter SGR).
inline constexpr double same_colour = 10.0;

// The palette entry for adapter colour 0-15 on a 256-colour terminal whose
// entries `reported` holds as far as it answered: its ANSI entry where that
// shows the colour, else whichever of the ANSI entry and the fixed
// neighbour is nearer; where either was not reported, colour_256's choice.
int nearest_entry(int colour, const std::array<std::optional<Rgb>, 256>& reported);

}  // namespace vantwin::platform
