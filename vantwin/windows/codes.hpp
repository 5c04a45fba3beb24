// SPDX-License-Identifier: MIT
#pragma once
// Names for the numbers the window routines take. Each converts to the
// number the routines have always taken, so old calls and named ones mix:
//
//   OPENWIN(5, 17, 3, 42, FNATTR(colour::bright_white, colour::brown),
//           frame::single_sides, shadow::below_right, grow::from_centre);
//
// The attribute byte of a cell, as FNATTR makes it and WATTR holds it:
//
//   bit  7     6  5  4      3  2  1  0
//        blink background   foreground
//
// bits 0-3 the foreground (colours 0-15), bits 4-6 the background (0-7),
// bit 7 blink. FNATTR(foreground, background) gives foreground + 16 x
// background, and a foreground of 16-31 (colour + colour::blinking) is that
// colour blinking: bit 7 set. A background of 8-15 sets bit 7 too; the
// terminal shows bit 7 as blink where it can.
#include <cstdint>

namespace vantwin::windows {

// The 16 colours of the text adapter.
namespace colour {
enum Colour : std::int16_t {
  black = 0,
  blue = 1,
  green = 2,
  cyan = 3,
  red = 4,
  magenta = 5,
  brown = 6,
  light_grey = 7,
  dark_grey = 8,  // 8-15: foregrounds only
  light_blue = 9,
  light_green = 10,
  light_cyan = 11,
  light_red = 12,
  light_magenta = 13,
  yellow = 14,
  bright_white = 15,
};
// Added to a foreground for FNATTR: the same colour, blinking.
inline constexpr std::int16_t blinking = 16;
}  // namespace colour

// The border styles of OPENWIN and DRAWFRAME (code page 437 pieces).
namespace frame {
enum Frame : std::int16_t {
  none = 0,               // no border: the window is a blank rectangle (so is any value outside 1-5)
  single_line = 1,        // ┌─┐ │ └─┘
  double_line = 2,        // ╔═╗ ║ ╚═╝
  double_sides = 3,       // ╓─╖ ║ ╙─╜: double sides, single top and bottom
  single_sides = 4,       // ╒═╕ │ ╘═╛: single sides, double top and bottom
  double_with_arrow = 5,  // ◄═╗ ║ ╚═╝: double, a pointer at the top-left corner
};
}  // namespace frame

// The shadow of OPENWIN: blank black cells one row down and two columns
// to the side.
namespace shadow {
enum Shadow : std::int16_t {
  none = 0,         // so is any value but 1 and 2
  below_left = 1,   // needs the window's column at 3 or more
  below_right = 2,  // needs column + width + 1 at 80 or less
};
}  // namespace shadow

// OPENWIN's last argument.
namespace grow {
enum Grow : std::int16_t {
  at_once = 0,      // so is any value but 1
  from_centre = 1,  // grows open from its centre, frame by frame
};
}  // namespace grow

// WINPRINT's modes: where the caption goes in the top window's border.
namespace caption {
enum Caption : std::int16_t {
  top_left = 1,
  top_centre = 2,
  top_right = 3,
  bottom_left = 4,
  bottom_centre = 5,
  bottom_right = 6,
};
}  // namespace caption

// The attribute byte for a foreground (0-15), a background (0-7) and blink:
// FNATTR's value for those.
constexpr std::int16_t attribute(colour::Colour foreground, colour::Colour background, bool blink = false) {
  return static_cast<std::int16_t>((foreground & 15) | (background & 7) << 4 | (blink ? 128 : 0));
}

}  // namespace vantwin::windows
