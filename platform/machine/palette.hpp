// SPDX-License-Identifier: MIT
#pragma once
// The colour adapter's sixteen colours as terminals know them.
#include <array>
#include <cstdint>

namespace vantwin::platform {

// The ANSI (and 256-colour) index of adapter colour 0-15: the adapter numbers
// blue-green-red, ANSI red-green-blue; 8-15 are the bright ones.
constexpr int ansi_colour(int colour) {
  constexpr std::array<int, 8> order = {0, 4, 2, 6, 1, 5, 3, 7};
  return order[static_cast<std::size_t>(colour & 7)] + (colour & 8);
}

// The index of adapter colour 0-15 on a terminal of 256 colours: the ANSI
// one, but brown as the fixed entry 130 (#AF5F00), which every terminal
// measured shows alike, where ANSI 3 is a yellow in nearly every palette.
// The others stay ANSI (the user's palette, coherent with the terminal's
// own background): blue, the page's colour, has no fixed entry outside 16
// to 21, which theme scripts redefine.
constexpr int colour_256(int colour) { return (colour & 15) == 6 ? 130 : ansi_colour(colour); }

// The adapter's own RGB values, for terminals that take 24-bit colour.
// clang-format off
inline constexpr std::array<std::array<int, 3>, 16> adapter_rgb = {{
    {0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170},
    {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
    {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
}};
// clang-format on

}  // namespace vantwin::platform
