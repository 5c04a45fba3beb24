// SPDX-License-Identifier: MIT
#include <span>

#include <vantwin/video/primitives.hpp>
#include <vantwin/windows/geometry.hpp>
#include <vantwin/windows/windows.hpp>

namespace vantwin::windows {
namespace {

// Room for record k and for its save block of `cells` words in WSAVE.
bool has_room(int k, const Rect& save) {
  // Without a stack WMAX is 0, so record 1 is already refused here, before WSAVEPOS is indexed.
  if (k < 1 || k > WMAX || static_cast<std::size_t>(k) >= WSAVEPOS.size()) return false;
  const long long start = to_index(WSAVEPOS[static_cast<std::size_t>(k)]);
  const long long cells = static_cast<long long>(save.height) * save.width;
  return start >= 0 && start + cells <= static_cast<long long>(WSAVE.size());
}

// Paints an L of black blanks outside the window. For row 5, column 17, height 3, width 42 and
// shadow 2, the side strip is rows 6-7, columns 59-60, and the bottom strip is row 8, columns
// 19-60: all inside the save rectangle. A window one row high has no side strip.
void cast_shadow(std::int16_t row, std::int16_t col, std::int16_t high, std::int16_t wide, std::int16_t shadow) {
  if (shadow == 1) {
    video::QFILL(i16(row + 1), i16(col - 2), i16(high - 1), 2, 32, 0);
    video::QFILL(i16(row + high), i16(col - 2), 1, wide, 32, 0);
  } else if (shadow == 2) {
    video::QFILL(i16(row + 1), i16(col + wide), i16(high - 1), 2, 32, 0);
    video::QFILL(i16(row + high), i16(col + 2), 1, wide, 32, 0);
  }
}

}  // namespace

void OPENWIN(std::int16_t row, std::int16_t col, std::int16_t high, std::int16_t wide, std::int16_t attr,
             std::int16_t style, std::int16_t shadow, std::int16_t grow) {
  const Rect save = save_rectangle(row, col, high, wide, shadow);
  if (high < 1 || wide < 1 || !has_room(to_index(WCOUNT) + 1, save)) return;
  // has_room() has held the cells to the 8001 of WSAVE, so the doubled count is at most 16002 and
  // fits 16 bits.
  const float size = static_cast<float>(i16(2 * save.width * save.height));

  WCOUNT = WCOUNT + 1;
  const auto k = static_cast<std::size_t>(to_index(WCOUNT));
  // The 30th window has no successor to place.
  if (k + 1 < WSAVEPOS.size()) WSAVEPOS[k + 1] = size + WSAVEPOS[k] + 1;
  WROW[k] = row;
  WCOL[k] = col;
  WHIGH[k] = high;
  WWIDE[k] = wide;
  WATTR[k] = attr;
  WSTYLE[k] = style;
  WSHADOW[k] = shadow;

  // The cells must be saved before anything is drawn, or CLOSEWIN would put back parts of the
  // window itself.
  const auto start = static_cast<std::size_t>(to_index(WSAVEPOS[k]));
  video::QSAVE(i16(save.top), i16(save.left), i16(save.height), i16(save.width), std::span(WSAVE).subspan(start));

  // Each pass blanks its interior and so wipes the border of the pass before; the last pass is the
  // full window. A 3x42 window takes six, with widths 8, 16, 24, 32, 40 and 42.
  if (grow == 1) {
    for_each_growth_pass(row, col, high, wide, [attr, style](const Rect& f) {
      DRAWFRAME(i16(f.top), i16(f.left), i16(f.height), i16(f.width), attr, style);
    });
  } else {
    DRAWFRAME(row, col, high, wide, attr, style);
  }
  cast_shadow(row, col, high, wide, shadow);
}

}  // namespace vantwin::windows
