// SPDX-License-Identifier: MIT
#pragma once
// The greedy reference the presenter's bytes are held to: as strong as a
// plain greedy encoder can be for the same terminal. Every changed cell in
// reading order; the cursor moved the cheapest way this terminal has
// (addressing, row and column addressing, relative moves, a carriage
// return), or the unchanged cells between rewritten where that is no
// longer; the run of equal cells there written the cheapest way for it
// alone (glyphs, a repeat, an erase of cells or of the line's end); the
// attributes that change merged into one SGR; the presenter's attribute
// rules. It looks no further than the run in hand, and never clears but
// on the first frame (in the terminal's own colours). For an 80x25
// terminal.
#include <array>
#include <optional>
#include <string>

#include <vantwin/platform/page.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace bench {

class GreedyEncoder {
 public:
  // `caps` (with cursor addressing) must outlive the encoder.
  explicit GreedyEncoder(const vantwin::platform::TerminalCaps& caps) : caps_(caps) {}

  // Appends the bytes that turn the terminal's screen into `next`.
  void update(const vantwin::platform::Page& next, std::string& out);

 private:
  // A cell as it looks: blanks differ only by background; 0xFF is the
  // terminal's own blank.
  struct Look {
    std::uint8_t ch = 0, attr = 0;
    bool operator==(const Look&) const = default;
  };
  struct Pen {
    int fg = -1, bg = -1;  // -1: the terminal's own
    bool blink = false, bold = false;
  };

  void clear(std::string& out);
  void reach(int r, int c, const std::array<Look, vantwin::platform::page_cells>& next, std::string& out);
  int write_run(int r, int c, const std::array<Look, vantwin::platform::page_cells>& next, std::string& out);
  void glyph(int r, int c, Look look, std::string& out);
  void pen_for(Look look, std::string& out);
  void place_cursor(const vantwin::platform::Page& next, std::string& out);

  const vantwin::platform::TerminalCaps& caps_;
  std::array<Look, vantwin::platform::page_cells> shown_{};
  bool known_ = false;
  int row_ = -1, col_ = -1;  // the cursor, when known
  Pen pen_;
  std::optional<bool> alternate_;  // in the line-drawing set
  std::optional<bool> cursor_shown_;
  std::string trial_;
};

}  // namespace bench
