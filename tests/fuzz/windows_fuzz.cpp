// SPDX-License-Identifier: MIT
// Fuzzes the window library and the primitives with arbitrary calls and
// 16-bit arguments. Guard zones around the adapter's memories and ASan's
// around the stack arrays catch any write outside them; while the calls keep
// inside their windows, every open and close must change only cells of its
// save rectangle, and closing all windows must give back the first screen.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/guarded_display.hpp"
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/video/primitives.hpp>
#include <vantwin/windows/geometry.hpp>
#include <vantwin/windows/windows.hpp>

namespace {

// Each input is decoded into a run of calls chosen by number, with the display, the window stack
// and the console reset before the first one. Colour memory is copied before a call and compared
// after it, and the rectangle a change may touch is worked out from the library's own window
// arrays. The flag clean decides whether those comparisons apply: once a call may have written
// elsewhere it stays false, and from then on only the display's own check runs.
fuzzing::GuardedDisplay display;
unsigned long long calls = 0;

void report() { std::fprintf(stderr, "window library calls: %llu\n", calls); }

// Five of the eight choices give 0 to 30, so that many windows land on the screen; the others give
// values around zero, values up to 90, just past the 80 columns, and the whole 16-bit range.
std::int16_t arg(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: return in.ConsumeIntegral<std::int16_t>();
    case 1: return static_cast<std::int16_t>(in.ConsumeIntegralInRange(-3, 3));
    case 2: return static_cast<std::int16_t>(in.ConsumeIntegralInRange(0, 90));
    default: return static_cast<std::int16_t>(in.ConsumeIntegralInRange(0, 30));
  }
}

std::string text(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(100); }

using Memory = std::array<std::uint8_t, 16384>;

void snapshot(Memory& into) {
  const auto m = display.segment(vantwin::platform::colour_segment);
  std::memcpy(into.data(), m.data(), into.size());
}

bool unchanged(const Memory& since) {
  return std::memcmp(since.data(), display.segment(vantwin::platform::colour_segment).data(), since.size()) == 0;
}

// The save rectangle of window k as QSAVE was given it, in cells of an
// 80-column mode.
struct Cells {
  long long first, height, width;
  // Only rows that could reach the cell are tried. With width 10, offset 165 gives rows 2 to 2 and
  // 160 <= 165 < 170 holds; offset 175 gives first row 3 and last row 2, so the loop never runs. A
  // width above 80 runs into the next line, so several rows may qualify. A height or width of zero
  // or less holds no cell.
  bool holds(long long cell) const {
    const long long offset = cell - first;
    if (offset < 0) return false;
    const long long last_row = std::min(height - 1, offset / 80);
    const long long first_row = std::max(0LL, (offset - width + 80) / 80);
    for (long long r = first_row; r <= last_row; ++r)
      if (offset >= r * 80 && offset < r * 80 + width) return true;
    return false;
  }
};

Cells cells_of_window(int k) {
  using namespace vantwin::windows;
  const auto at = static_cast<std::size_t>(k);
  const Rect r = save_rectangle(WROW[at], WCOL[at], WHIGH[at], WWIDE[at], WSHADOW[at]);
  // The rectangle is read as signed 16-bit values, and its top and left count from 1: top 2, left
  // 3 gives first cell 82.
  const auto top = static_cast<std::int16_t>(r.top), left = static_cast<std::int16_t>(r.left);
  return {(top - 1LL) * 80 + (left - 1), static_cast<std::int16_t>(r.height), static_cast<std::int16_t>(r.width)};
}

bool changes_within(const Memory& before, const Cells& cells) {
  const auto after = display.segment(vantwin::platform::colour_segment);
  for (std::size_t i = 0; i < before.size(); i += 64) {
    if (std::memcmp(&before[i], &after[i], 64) == 0) continue;  // most of the memory is untouched
    // The blocks of 64 divide 16384 evenly, so j stays inside the memory. Character and attribute
    // share a cell, hence j / 2: bytes 164 and 165 are both cell 82.
    for (std::size_t j = i; j < i + 64; ++j)
      if (before[j] != after[j] && !cells.holds(static_cast<long long>(j / 2))) return false;
  }
  return true;
}

Memory first_screen, before;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vantwin::platform::machine().use_display(&display);
  std::atexit(report);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantwin::windows;
  FuzzedDataProvider in(data, size);
  display.clear();
  vantwin::platform::console().reset();
  // The stack outlives one input, so windows left open by the previous one must go before a new
  // stack is made.
  discard_window_stack();
  create_window_stack();
  const std::uint8_t fill[2] = {in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>()};
  auto colour = display.segment(vantwin::platform::colour_segment);
  for (std::size_t i = 0; i < colour.size(); i += 2) std::memcpy(&colour[i], fill, 2);
  snapshot(first_screen);
  bool clean = true;  // every call so far kept inside its windows

  // Choosing op takes input each time round, so the loop ends.
  while (in.remaining_bytes() > 0) {
    ++calls;
    if (clean) snapshot(before);
    const int open_before = to_index(WCOUNT);
    const int op = in.ConsumeIntegralInRange(0, 12);
    // clang-format off
    switch (op) {
      case 0: {
        const auto row = arg(in), col = arg(in), high = arg(in), wide = arg(in);
        const auto attr = arg(in), style = arg(in), shadow = arg(in), grow = arg(in);
        OPENWIN(row, col, high, wide, attr, style, shadow, grow);
        // A call that opened nothing leaves WCOUNT as it was and is not compared here; otherwise
        // the new window is the one at index WCOUNT.
        if (clean && to_index(WCOUNT) > open_before && !changes_within(before, cells_of_window(to_index(WCOUNT))))
          std::abort();
        break;
      }
      case 1: {
        const bool empty = open_before == 0;
        // Taken before the call, while the window is still the top one.
        const Cells closing = empty ? Cells{} : cells_of_window(open_before);
        CLOSEWIN();
        if (empty) clean = false;  // the console prints its message
        else if (clean && !changes_within(before, closing)) std::abort();
        break;
      }
      case 2: WINPRINT(arg(in), text(in)); break;
      case 3: { const auto r = arg(in), c = arg(in); WINPRINTAT(r, c, text(in)); break; }
      case 4: { const auto r = arg(in); WINCENTER(r, text(in)); break; }
      case 5: CLEARWIN(); break;
      case 6: { const auto r = arg(in), c = arg(in), a = arg(in); vantwin::video::QPRINT(r, c, text(in), a); clean = false; break; }
      case 7: {
        const auto r = arg(in), l = arg(in), rt = arg(in), a = arg(in);
        vantwin::video::QPRINTC(r, l, rt, text(in), a);
        clean = false;
        break;
      }
      case 8: vantwin::video::QFILL(arg(in), arg(in), arg(in), arg(in), arg(in), arg(in)); clean = false; break;
      case 9: vantwin::video::QATTR(arg(in), arg(in), arg(in), arg(in), arg(in)); clean = false; break;
      case 10: {
        // The block's size is drawn independently of the rectangles, and QREST gets its own
        // arguments, so the two calls seldom agree.
        std::vector<std::int16_t> block(in.ConsumeIntegralInRange<std::size_t>(0, 300));
        const auto r = arg(in), c = arg(in), h = arg(in), w = arg(in);
        vantwin::video::QSAVE(r, c, h, w, block);
        vantwin::video::QREST(arg(in), arg(in), arg(in), arg(in), block);
        clean = false;
        break;
      }
      // Cells assumes 80 columns, so a mode change ends the comparisons.
      case 11: display.set_mode(arg(in), arg(in)); clean = false; break;
      default: DRAWFRAME(arg(in), arg(in), arg(in), arg(in), arg(in), arg(in)); clean = false; break;
    }
    // clang-format on
    display.check();
    // Text of the top window that stayed inside it goes with the window.
    if (clean && op >= 2 && op <= 5 && open_before > 0 && !changes_within(before, cells_of_window(open_before)))
      clean = false;
    // With no window open, the printing and clearing calls must leave the memory as it was.
    if (clean && op >= 2 && op <= 5 && open_before == 0 && !unchanged(before)) std::abort();
  }
  if (clean) {
    while (to_index(WCOUNT) > 0) CLOSEWIN();
    if (!unchanged(first_screen)) std::abort();
  }
  return 0;
}
