// SPDX-License-Identifier: MIT
#pragma once
// The reference the presenter's bytes are held to: a plain greedy encoder
// for the same terminal. Every changed cell in reading order: the cursor
// addressed where it does not stand already, the attributes and colours as
// they change (the strings the presenter sends this terminal, one by one),
// then the glyph. No repeat, no erase, no relative move, no merged SGR; the
// first frame clears the terminal in its own colours and writes every cell.
// For an 80x25 terminal.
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
  void cell(int index, Look look, std::string& out);
  void pen_for(Look look, std::string& out);
  void place_cursor(const vantwin::platform::Page& next, std::string& out);

  const vantwin::platform::TerminalCaps& caps_;
  std::array<Look, vantwin::platform::page_cells> shown_{};
  bool known_ = false;
  std::optional<int> cursor_;  // the cell the cursor is on, when known
  Pen pen_;
  std::optional<bool> alternate_;  // in the line-drawing set
  std::optional<bool> cursor_shown_;
};

}  // namespace bench
