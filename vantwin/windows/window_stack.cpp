// SPDX-License-Identifier: MIT
#include <cmath>
#include <utility>

#include <vantwin/platform/machine/machine_rooms.hpp>
#include <vantwin/windows/geometry.hpp>
#include <vantwin/windows/windows.hpp>

namespace vantwin::windows {

std::int16_t WMAX = 0;
float WSAVESIZE = 0;
float WCOUNT = 0;
std::vector<std::int16_t> WROW, WHIGH, WCOL, WWIDE, WATTR, WSTYLE, WSHADOW;
std::vector<std::int16_t> WSAVE;
std::vector<float> WSAVEPOS;

namespace {

// The stack of a machine that is not current: discarded on a fresh one.
struct StackVariables final : platform::RoomVariables {
  std::int16_t wmax = 0;
  float wsavesize = 0, wcount = 0;
  std::vector<std::int16_t> wrow, whigh, wcol, wwide, wattr, wstyle, wshadow, wsave;
  std::vector<float> wsavepos;

  // Swapping is its own inverse: one call puts this machine's stack into the globals, the next
  // takes it back out. A variable added to the stack must be added here too, or machines would
  // share it.
  void exchange() override {
    std::swap(wmax, WMAX);
    std::swap(wsavesize, WSAVESIZE);
    std::swap(wcount, WCOUNT);
    wrow.swap(WROW);
    whigh.swap(WHIGH);
    wcol.swap(WCOL);
    wwide.swap(WWIDE);
    wattr.swap(WATTR);
    wstyle.swap(WSTYLE);
    wshadow.swap(WSHADOW);
    wsave.swap(WSAVE);
    wsavepos.swap(WSAVEPOS);
  }
};

const platform::InTheMachine<StackVariables> in_the_machine;

// Bounds are highest indexes, so an array has one element more: 31 records for 30, 8001 words for
// 8000.
std::size_t elements(float upper_bound) { return static_cast<std::size_t>(to_index(upper_bound)) + 1; }

}  // namespace

void create_window_stack() {
  WMAX = 30;
  WSAVESIZE = 8000;
  WCOUNT = 0;  // called again, it starts over: no record is left to pop
  const std::size_t records = elements(WMAX);
  WROW.assign(records, 0);
  WHIGH.assign(records, 0);
  WCOL.assign(records, 0);
  WWIDE.assign(records, 0);
  WATTR.assign(records, 0);
  WSTYLE.assign(records, 0);
  WSHADOW.assign(records, 0);
  WSAVE.assign(elements(WSAVESIZE), 0);
  // The zero in element 1 is in use: it starts the first window's save block at the beginning of
  // WSAVE. OPENWIN sets the later starts from it.
  WSAVEPOS.assign(records, 0.0F);
}

void discard_window_stack() {
  WMAX = 0;
  WSAVESIZE = 0;
  WCOUNT = 0;
  for (auto* array : {&WROW, &WHIGH, &WCOL, &WWIDE, &WATTR, &WSTYLE, &WSHADOW, &WSAVE}) {
    // Swapping with an empty temporary frees the storage, where clear() would keep the capacity.
    std::vector<std::int16_t>().swap(*array);
  }
  std::vector<float>().swap(WSAVEPOS);
}

int to_index(float value) { return static_cast<int>(std::lround(value)); }

// The shadow adds one row and two columns; on the left it also moves the start two columns back. A
// window at 5, 17 of 3x42 gives {5, 15, 4, 44} for shadow 1 and {5, 17, 4, 44} for shadow 2.
// OPENWIN and CLOSEWIN both rely on it, so that the cells go back where they came from.
Rect save_rectangle(int row, int col, int high, int wide, int shadow) {
  if (shadow == 1) return {row, col - 2, high + 1, wide + 2};
  if (shadow == 2) return {row, col, high + 1, wide + 2};
  return {row, col, high, wide};
}

std::optional<Window> top_window() {
  const int k = to_index(WCOUNT);
  // Element 0 is no record, so a count of 0 means none. The size test covers a count that has no
  // arrays behind it.
  if (k < 1 || static_cast<std::size_t>(k) >= WROW.size()) return std::nullopt;
  const auto at = static_cast<std::size_t>(k);
  // A copy of the record, so it stays valid when the stack changes or another machine's arrays are
  // swapped in.
  return Window{WROW[at], WCOL[at], WHIGH[at], WWIDE[at], WATTR[at]};
}

}  // namespace vantwin::windows
