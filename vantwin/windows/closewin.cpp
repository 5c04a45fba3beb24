// SPDX-License-Identifier: MIT
#include <span>

#include <vantwin/platform/machine/console.hpp>
#include <vantwin/video/primitives.hpp>
#include <vantwin/windows/geometry.hpp>
#include <vantwin/windows/windows.hpp>

namespace vantwin::windows {

// Pops the top record by rebuilding the rectangle OPENWIN saved and copying its cells back. The
// record and its block stay in the arrays until the next OPENWIN overwrites them.
void CLOSEWIN() {
  const int k = to_index(WCOUNT);
  if (k == 0) {
    platform::console().print("NO WINDOW TO REMOVE", true);
    return;
  }
  if (k < 0 || static_cast<std::size_t>(k) >= WROW.size()) return;  // a stack that was never created
  const auto at = static_cast<std::size_t>(k);
  const Rect save = save_rectangle(WROW[at], WCOL[at], WHIGH[at], WWIDE[at], WSHADOW[at]);
  const int start = to_index(WSAVEPOS[at]);
  // subspan() needs an offset no greater than the size; an offset equal to it gives an empty
  // block, whose missing words QREST skips.
  if (start >= 0 && static_cast<std::size_t>(start) <= WSAVE.size()) {
    video::QREST(i16(save.top), i16(save.left), i16(save.height), i16(save.width),
                 std::span<const std::int16_t>(WSAVE).subspan(static_cast<std::size_t>(start)));
  }
  // Lowered last, since k and the record above belong to the window being closed.
  WCOUNT = WCOUNT - 1;
}

}  // namespace vantwin::windows
