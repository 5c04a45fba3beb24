// SPDX-License-Identifier: MIT
#pragma once
// The console: ordinary text output at a cursor in current colours, written
// into the first page of the displayed adapter's memory as the machine's own
// text output would be (no retrace waits, every byte a glyph).
#include <cstdint>
#include <string_view>

#include <vantwin/export.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/page.hpp>

namespace vantwin::platform {

class VANTWIN_EXPORT Console {
 public:
  // Program-start state: light grey on black, cursor at 1,1, shown.
  void reset();

  void set_foreground(int colour) { foreground_ = colour & 15; }
  void set_background(int colour) { background_ = colour & 7; }
  // The border is the screen's overscan area, outside the cells: a terminal
  // has none, so the colour is taken (the old modules set it) and dropped.
  void set_border(int /*colour*/) {}
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  std::uint8_t attribute() const { return static_cast<std::uint8_t>(foreground_ | background_ << 4); }

  // Every cell a space in the current colours; the cursor to row 1, column 1.
  void clear();
  void locate(int row, int column);
  int row() const { return row_; }
  int column() const { return column_; }
  int columns() const;

  // A text that does not fit into the rest of the line (and is not longer
  // than a line) begins on a new line; `line_end` ends the line after it.
  void print(std::string_view text, bool line_end);
  void line_end();
  // One glyph at the cursor; the cursor moves on, wrapping and scrolling.
  void put(std::uint8_t code);
  // One glyph at row, column in the current colours; the cursor stays
  // where it is, and nothing wraps or scrolls.
  void put_at(int row, int column, std::uint8_t code);
  // One cell to the left, into the row above from column 1.
  void cursor_left();

  void set_cursor_visible(bool visible) { cursor_visible_ = visible; }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  VANTWIN_NO_EXPORT void scroll_up();

  int foreground_ = 7;
  int background_ = 0;
  int row_ = 1;
  int column_ = 1;
  bool cursor_visible_ = true;
};

// The current machine's console is console() (machine.hpp).

}  // namespace vantwin::platform
