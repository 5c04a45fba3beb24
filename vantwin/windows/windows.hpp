// SPDX-License-Identifier: MIT
#pragma once
// The text-window library: a stack of up to 30 framed, optionally shadowed
// windows on the 80x25 text screen. Each window saves the cells it covers and
// puts them back when it is closed, last opened first closed.
//
// The library clips nothing: windows and text are meant to lie on the screen.
// It refuses only an open it has no room for (see OPENWIN).
#include <cstdint>
#include <string_view>
#include <vector>

#include <vantwin/export.hpp>
#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/windows/codes.hpp>

namespace vantwin::windows {

// The window stack. Record k (1 = bottom, WCOUNT = top) is element k of the
// parallel arrays; element 0 is never written. WSAVEPOS(k) is where window
// k's save block starts in WSAVE.
extern VANTWIN_EXPORT std::int16_t WMAX;  // highest index of the record arrays: 30
extern VANTWIN_EXPORT float WSAVESIZE;    // highest index of WSAVE: 8000
extern VANTWIN_EXPORT float WCOUNT;       // open windows; whole numbers only
extern VANTWIN_EXPORT std::vector<std::int16_t> WROW, WHIGH, WCOL, WWIDE, WATTR, WSTYLE, WSHADOW;
extern VANTWIN_EXPORT std::vector<std::int16_t> WSAVE;
extern VANTWIN_EXPORT std::vector<float> WSAVEPOS;

// The stack is the current machine's (machine.hpp): a fresh Machine has
// none (as after discard_window_stack), and each machine keeps its own
// while another is current. Making a machine current swaps the arrays
// above, so a reference or pointer into them is the current machine's only.

// Creates the stack as the start-up does: WMAX, WSAVESIZE, then the nine
// arrays in their order, all zero, and WCOUNT 0. Called again, it starts
// the stack over: the windows open are forgotten, not closed (the page
// keeps them; CLOSEWIN then finds none). Throws std::bad_alloc when memory
// is short.
VANTWIN_EXPORT void create_window_stack();
// Discards every variable of the stack (back to 0 and no arrays).
VANTWIN_EXPORT void discard_window_stack();

// Pushes a window: top row, left column, height and width (borders
// included), attribute, frame style (1-5, other values no border), shadow
// code (1 below-left, 2 below-right, other none) and grow flag (1 grows open
// from the centre). Refused, touching nothing, when height or width is below
// 1, when 30 windows are open, or when its cells do not fit into WSAVE.
VANTWIN_EXPORT void OPENWIN(std::int16_t row, std::int16_t col, std::int16_t high, std::int16_t wide, std::int16_t attr,
                            std::int16_t style, std::int16_t shadow, std::int16_t grow);

// A border in `style` around a blanked interior, all in `attr`; a plain
// blank rectangle for a style outside 1-5; nothing below 3x3.
VANTWIN_EXPORT void DRAWFRAME(std::int16_t top, std::int16_t left, std::int16_t height, std::int16_t width,
                              std::int16_t attr, std::int16_t style);

// Pops the top window, putting back the cells it and its shadow covered. On
// an empty stack prints "NO WINDOW TO REMOVE" on the console.
VANTWIN_EXPORT void CLOSEWIN();

// The attribute for a foreground (16-31: that colour less 16, blinking) and
// a background colour.
VANTWIN_EXPORT std::int16_t FNATTR(std::int16_t foreground, std::int16_t background);

// A caption in the top window's border: modes 1-3 top line left, centred,
// right; 4-6 the bottom line likewise; other modes write nothing.
VANTWIN_EXPORT void WINPRINT(std::int16_t mode, std::string_view text);
// Blanks the top window's interior.
VANTWIN_EXPORT void CLEARWIN();
// Text at (row, column) from the top window's top-left corner; 1,1 is the
// first interior cell.
VANTWIN_EXPORT void WINPRINTAT(std::int16_t row, std::int16_t column, std::string_view text);
// Text centred across the top window on `row` counted from its top line.
VANTWIN_EXPORT void WINCENTER(std::int16_t row, std::string_view text);

// The text routines do nothing while no window is open.

// The same three with UTF-8 text (u8"..." literals, or Utf8(text)),
// converted to code page 437; a character it lacks shows as
// platform::cp437_replacement, ■. Their checked forms (checked.hpp) refuse it.
VANTWIN_EXPORT void WINPRINT(std::int16_t mode, platform::Utf8 text);
VANTWIN_EXPORT void WINPRINTAT(std::int16_t row, std::int16_t column, platform::Utf8 text);
VANTWIN_EXPORT void WINCENTER(std::int16_t row, platform::Utf8 text);

}  // namespace vantwin::windows
