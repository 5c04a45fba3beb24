// SPDX-License-Identifier: MIT
#include <array>
#include <string_view>

#include <vantwin/video/primitives.hpp>
#include <vantwin/windows/geometry.hpp>
#include <vantwin/windows/windows.hpp>

namespace vantwin::windows {
namespace {

// Code page 437 pieces of each border style.
struct FrameStyle {
  // frame_styles fills these by position, so the order of the fields must match the order of its
  // columns.
  char top_left, top, top_right, left, right, bottom_left, bottom, bottom_right;
};

constexpr char cp(unsigned code) { return static_cast<char>(code); }

constexpr std::array<FrameStyle, 5> frame_styles = {{
    {cp(218), cp(196), cp(191), cp(179), cp(179), cp(192), cp(196), cp(217)},  // 1 single line
    {cp(201), cp(205), cp(187), cp(186), cp(186), cp(200), cp(205), cp(188)},  // 2 double line
    {cp(214), cp(196), cp(183), cp(186), cp(186), cp(211), cp(196), cp(189)},  // 3 double sides
    {cp(213), cp(205), cp(184), cp(179), cp(179), cp(212), cp(205), cp(190)},  // 4 double top and bottom
    {cp(17), cp(205), cp(187), cp(186), cp(186), cp(200), cp(205), cp(188)},   // 5 double, pointer
}};

// Goes through an unsigned byte so that piece 205 stays 205 where char is signed, instead of
// becoming -51.
std::int16_t code(char c) { return static_cast<std::uint8_t>(c); }

}  // namespace

// Paints the top line, the sides, the bottom line and then the interior, each cell once. For top
// 5, left 17, height 3 and width 42, bottom is 7 and right is 58; the horizontal lines fill 40
// cells from column 18, and the interior is one row of 40.
void DRAWFRAME(std::int16_t top, std::int16_t left, std::int16_t height, std::int16_t width, std::int16_t attr,
               std::int16_t style) {
  // Comes before the style test, so the borderless rectangle needs 3x3 as well. Small early frames
  // of the growing animation also end here.
  if (height <= 2 || width <= 2) return;
  // Also keeps style - 1 within the table's five entries, 0 to 4.
  if (style < 1 || style > 5) {
    video::QFILL(top, left, height, width, 32, attr);
    return;
  }
  const FrameStyle& s = frame_styles[static_cast<std::size_t>(style - 1)];
  const auto bottom = i16(top + height - 1);
  const auto right = i16(left + width - 1);
  video::QPRINT(top, left, std::string_view(&s.top_left, 1), attr);
  video::QFILL(top, i16(left + 1), 1, i16(width - 2), code(s.top), attr);
  video::QPRINT(top, right, std::string_view(&s.top_right, 1), attr);
  video::QFILL(i16(top + 1), left, i16(height - 2), 1, code(s.left), attr);
  video::QFILL(i16(top + 1), right, i16(height - 2), 1, code(s.right), attr);
  video::QPRINT(bottom, left, std::string_view(&s.bottom_left, 1), attr);
  video::QFILL(bottom, i16(left + 1), 1, i16(width - 2), code(s.bottom), attr);
  video::QPRINT(bottom, right, std::string_view(&s.bottom_right, 1), attr);
  video::QFILL(i16(top + 1), i16(left + 1), i16(height - 2), i16(width - 2), 32, attr);
}

}  // namespace vantwin::windows
