// SPDX-License-Identifier: MIT
#pragma once
// Geometry shared by the window routines: save rectangles, the growing
// animation's passes and the top window's record.
#include <cstdint>
#include <optional>

namespace vantwin::windows {

// Window arithmetic is 16-bit: results wrap as the original's integers do.
inline std::int16_t i16(int value) { return static_cast<std::int16_t>(value); }

struct Rect {
  int top, left, height, width;
  bool operator==(const Rect&) const = default;
};

// The smallest rectangle holding the window and its shadow.
Rect save_rectangle(int row, int col, int high, int wide, int shadow);

// Calls draw(frame) for each frame of the growing animation, from the
// centre out to the window.
template <typename Draw>
void for_each_growth_pass(int row, int col, int high, int wide, Draw draw) {
  int top = row + high / 2;
  int bottom = row + high - high / 2;  // the row just below the frame
  int left = col + wide / 2;
  int right = col + wide - wide / 2;  // the column just after the frame
  int step = wide / high + 1;
  if (step > 4) step = 4;
  do {
    if (row < top) top = top - 1;
    if (row + high > bottom) bottom = bottom + 1;
    if (col < left) left = left - step;
    if (col > left) left = col;
    if (col + wide > right) right = right + step;
    if (col + wide < right) right = col + wide;
    draw(Rect{top, left, bottom - top, right - left});
  } while (!(left == col && right == col + wide && top == row && bottom == row + high));
}

// Rounds a whole-number single-precision counter to the index it stands for.
int to_index(float value);

struct Window {
  std::int16_t row, col, high, wide, attr;
};

// The top window's record; none while the stack is empty.
std::optional<Window> top_window();

}  // namespace vantwin::windows
