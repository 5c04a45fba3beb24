// SPDX-License-Identifier: MIT
#include <vantwin/video/primitives.hpp>
#include <vantwin/windows/geometry.hpp>
#include <vantwin/windows/windows.hpp>

namespace vantwin::windows {

// Draws text and blanks in whatever window top_window() returns, using that window's attribute,
// and packs colour pairs into attribute numbers. The drawing routines look the window up on each
// call and do nothing if there is none.
std::int16_t FNATTR(std::int16_t foreground, std::int16_t background) {
  int a = foreground + 16 * background;
  // Moves the 16 in a foreground of 16 to 31 up to bit 7: 31 on 1 gives 47, then 159, which is 128
  // + 16 + 15.
  if (foreground > 15) a = a + 112;
  return i16(a);
}

void WINPRINT(std::int16_t mode, std::string_view text) {
  const auto w = top_window();
  if (!w) return;
  const int length = static_cast<int>(text.size());
  const auto bottom = i16(w->row + w->high - 1);
  // Mirrors the left inset of 2: col 10, wide 20, length 5 gives 23 to 27, with last_col 29.
  const auto right_start = i16(w->col + w->wide - length - 2);
  const auto last_col = i16(w->col + w->wide - 1);
  switch (mode) {
    case 1: video::QPRINT(w->row, i16(w->col + 2), text, w->attr); break;
    case 2: video::QPRINTC(w->row, w->col, last_col, text, w->attr); break;
    case 3: video::QPRINT(w->row, right_start, text, w->attr); break;
    case 4: video::QPRINT(bottom, i16(w->col + 2), text, w->attr); break;
    case 5: video::QPRINTC(bottom, w->col, last_col, text, w->attr); break;
    case 6: video::QPRINT(bottom, right_start, text, w->attr); break;
    default: break;
  }
}

void CLEARWIN() {
  const auto w = top_window();
  // Below 3 either way, no interior remains inside the one-cell edge.
  if (!w || w->high < 3 || w->wide < 3) return;
  video::QFILL(i16(w->row + 1), i16(w->col + 1), i16(w->high - 2), i16(w->wide - 2), 32, w->attr);
}

// Offsets count from the window's corner, so 1, 1 is the first cell CLEARWIN blanks. Text is not
// clipped here.
void WINPRINTAT(std::int16_t row, std::int16_t column, std::string_view text) {
  const auto w = top_window();
  if (!w) return;
  video::QPRINT(i16(w->row + row), i16(w->col + column), text, w->attr);
}

void WINCENTER(std::int16_t row, std::string_view text) {
  const auto w = top_window();
  if (!w) return;
  video::QPRINTC(i16(w->row + row), w->col, i16(w->col + w->wide), text, w->attr);
}

}  // namespace vantwin::windows
