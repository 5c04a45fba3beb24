// SPDX-License-Identifier: MIT
// The checked forms: every check before anything is touched, then the
// faithful routine.
#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/page.hpp>
#include <vantwin/windows/checked.hpp>
#include <vantwin/windows/geometry.hpp>
#include <vantwin/windows/windows.hpp>

namespace vantwin::windows::checked {
namespace {

using platform::CallError;
using platform::checked_i16;
using platform::checked_range;
using platform::Fault;

// Both ends are inclusive, hence the - 1: a Rect of {5, 17, 4, 44} reads "rows 5-8, columns
// 17-60".
std::string size_text(const Rect& r) {
  return "rows " + std::to_string(r.top) + "-" + std::to_string(r.top + r.height - 1) + ", columns " +
         std::to_string(r.left) + "-" + std::to_string(r.left + r.width - 1);
}

// Tests all four edges, counted from 1, with the last row and column inclusive. The fields are
// int, so sums of 16-bit arguments don't wrap here as they would in the i16 arithmetic of the
// drawing code.
void on_screen(const Rect& r, const char* routine, const char* what) {
  if (r.top < 1 || r.left < 1 || r.top + r.height - 1 > platform::page_rows ||
      r.left + r.width - 1 > platform::page_columns)
    throw CallError(Fault::off_screen, routine, std::string(what) + " (" + size_text(r) + ") leaves the 80x25 screen");
}

// create_window_stack() sizes all the arrays together and discard_window_stack() empties them
// together, so two empty ones are enough to tell that there is no stack.
void stack_exists(const char* routine) {
  if (WROW.empty() || WSAVEPOS.empty())
    throw CallError(Fault::no_window_stack, routine, "no window stack: call create_window_stack() first");
}

// The top window, or the error a routine with none open gives.
Window open_window(const char* routine) {
  // This has to come first: top_window() also gives nothing when the arrays are missing, and the
  // caller would then be told that no window is open instead of that there is no stack.
  stack_exists(routine);
  const auto w = top_window();
  if (!w) throw CallError(Fault::no_window_open, routine, "no window is open");
  return *w;
}

// Room in the stack and in WSAVE for one more window with `save` cells.
void room_for(const Rect& save, const char* what) {
  // k is the record the new window would take, so the message reports k - 1 as open. With 30 open,
  // k is 31 and exceeds WMAX.
  const int k = to_index(WCOUNT) + 1;
  if (k > WMAX || static_cast<std::size_t>(k) >= WSAVEPOS.size())
    throw CallError(Fault::too_many_windows, "OPENWIN",
                    std::to_string(k - 1) + " windows are open, the most there can be");
  // Where the new block would start, as set by the OPENWIN before it. Every window moves the start
  // on by twice its cells plus 1. Full-screen windows of 2000 cells start at 0 and 4001, and a
  // third would start at 8002, past the 8001 elements of WSAVE: left is then -1, the open is
  // refused and the message shows 0.
  const long long start = to_index(WSAVEPOS[static_cast<std::size_t>(k)]);
  const long long cells = static_cast<long long>(save.height) * save.width;
  const long long left = static_cast<long long>(WSAVE.size()) - start;
  if (start < 0 || cells > left)
    throw CallError(Fault::save_area_full, "OPENWIN",
                    std::string(what) + " covers " + std::to_string(cells) + " cells, WSAVE has room for " +
                        std::to_string(left < 0 ? 0 : left) + " more (each open window keeps twice its cells)");
}

}  // namespace

// Bytes marked as Cp437 are copied unconverted; other text is converted, and a failure is reported
// under the name of `routine`. The result owns its bytes, while text_ only views the caller's.
std::string Text::cp437_for(const char* routine) const {
  return cp437_ ? std::string(text_) : platform::cp437_or_error(text_, routine);
}

// Runs its checks from the cheapest to the most dependent: arguments, stack, size, screen, room in
// WSAVE. Only then is OPENWIN called, which would refuse a missing stack, an empty window or a
// lack of room without a word. Style, shadow and grow need only fit 16 bits, since values outside
// their named codes are valid and mean no border, no shadow and no animation.
void calls::OpenWin::operator()(int row, int col, int high, int wide, int attr, int style, int shadow, int grow) const {
  constexpr const char* routine = "OPENWIN";
  const std::int16_t r = checked_i16(row, routine, "row"), c = checked_i16(col, routine, "column"),
                     h = checked_i16(high, routine, "height"), w = checked_i16(wide, routine, "width"),
                     a = static_cast<std::int16_t>(checked_range(attr, 0, 255, routine, "attribute")),
                     st = checked_i16(style, routine, "style"), sh = checked_i16(shadow, routine, "shadow"),
                     g = checked_i16(grow, routine, "grow");
  stack_exists(routine);
  // Tested on the window itself, because the save rectangle can hide an empty one: height 0 with a
  // shadow gives a save height of 1 and would pass the screen check.
  if (h < 1 || w < 1)
    throw CallError(
        Fault::too_small, routine,
        "a window of height " + std::to_string(h) + " and width " + std::to_string(w) + " has no cells (1x1 at least)");
  // The screen and room checks use the rectangle with the shadow, not the bare window. At column
  // 39 a window 42 wide ends at column 80 and fits, but with shadow 2 it reaches column 82 and is
  // refused.
  const Rect save = save_rectangle(r, c, h, w, sh);
  const char* what = sh == 1 || sh == 2 ? "the window with its shadow" : "the window";
  on_screen(save, routine, what);
  room_for(save, what);
  windows::OPENWIN(r, c, h, w, a, st, sh, g);
}

// Needs no window stack, as the frame is drawn straight to the screen and nothing is saved.
void calls::DrawFrame::operator()(int top, int left, int height, int width, int attr, int style) const {
  constexpr const char* routine = "DRAWFRAME";
  const std::int16_t t = checked_i16(top, routine, "top"), l = checked_i16(left, routine, "left"),
                     h = checked_i16(height, routine, "height"), w = checked_i16(width, routine, "width"),
                     a = static_cast<std::int16_t>(checked_range(attr, 0, 255, routine, "attribute")),
                     s = checked_i16(style, routine, "style");
  // The same limit as DRAWFRAME's early return. It holds for styles outside 1-5 too, because that
  // return comes before the blank rectangle is drawn.
  if (h < 3 || w < 3)
    throw CallError(
        Fault::too_small, routine,
        "a frame of height " + std::to_string(h) + " and width " + std::to_string(w) + " draws nothing (3x3 at least)");
  on_screen({t, l, h, w}, routine, "the frame");
  windows::DRAWFRAME(t, l, h, w, a, s);
}

// The record open_window() returns is not needed; the call is there for its errors. Without it
// CLOSEWIN would print its message on the console for an empty stack.
void calls::CloseWin::operator()() const {
  open_window("CLOSEWIN");
  windows::CLOSEWIN();
}

// The background stops at 7 because 8-15 would spill into bit 7, the blink bit; blinking is asked
// for with a foreground of 16-31 instead.
std::int16_t calls::FnAttr::operator()(int foreground, int background) const {
  return windows::FNATTR(static_cast<std::int16_t>(checked_range(foreground, 0, 31, "FNATTR", "foreground")),
                         static_cast<std::int16_t>(checked_range(background, 0, 7, "FNATTR", "background")));
}

// Mode, open window and text are checked in that order, so with several things wrong the first of
// them is the one reported.
void calls::WinPrint::operator()(int mode, const Text& text) const {
  constexpr const char* routine = "WINPRINT";
  const std::int16_t m = checked_i16(mode, routine, "mode");
  if (m < 1 || m > 6) throw CallError(Fault::bad_mode, routine, "mode " + std::to_string(m) + " writes nothing (1-6)");
  open_window(routine);
  // The conversion is an argument, so it finishes or throws before WINPRINT starts. The temporary
  // string lives until the call returns, which keeps the view passed to WINPRINT valid.
  windows::WINPRINT(m, text.cp437_for(routine));
}

void calls::ClearWin::operator()() const {
  open_window("CLEARWIN");
  windows::CLEARWIN();
}

// Row and column are checked only for fitting 16 bits, not against the window's size.
void calls::WinPrintAt::operator()(int row, int column, const Text& text) const {
  constexpr const char* routine = "WINPRINTAT";
  const std::int16_t r = checked_i16(row, routine, "row"), c = checked_i16(column, routine, "column");
  open_window(routine);
  windows::WINPRINTAT(r, c, text.cp437_for(routine));
}

// As in WinPrintAt, the row is not compared with the window's height.
void calls::WinCenter::operator()(int row, const Text& text) const {
  constexpr const char* routine = "WINCENTER";
  const std::int16_t r = checked_i16(row, routine, "row");
  open_window(routine);
  windows::WINCENTER(r, text.cp437_for(routine));
}

}  // namespace vantwin::windows::checked
