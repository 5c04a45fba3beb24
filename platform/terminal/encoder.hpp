// SPDX-License-Identifier: MIT
#pragma once
// Turns the difference between what the terminal shows and the next page of
// the adapter into the shortest byte string this terminal understands:
// changed cells only, the cheapest cursor move or a rewrite of the cells
// between, the fewest attribute changes from the pen the terminal already
// holds, repeats and erases where the terminal has them, all priced by the
// real lengths of its capability strings.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <vantwin/platform/page.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace vantwin::platform {

class Encoder {
 public:
  // `caps` (with cursor addressing) must outlive the encoder and its copies.
  Encoder(const TerminalCaps& caps, TerminalSize size);

  // The terminal changed its size: what it shows is unknown.
  void resize(TerminalSize size);

  // Forget what the terminal shows: the next update clears it and repaints
  // the page (beyond the page the terminal keeps its own colours).
  void invalidate();

  // The terminal shows `page` already (its cursor and pen stay unknown).
  void assume_shown(const Page& page);

  // Appends the bytes that turn the terminal's screen into `next`.
  void update(const Page& next, std::string& out);

  // Appends what leaves the terminal in the console's colours with the
  // cursor shown where the console's is (for the hand-over and the end).
  void leave(std::uint8_t console_attribute, int row, int column, std::string& out);

  // Appends a clear in the terminal's own colours with `text` at its top
  // left; the page counts as not shown.
  void notice(std::string_view text, std::string& out);

  // A cell as it looks: blanks (0 and 32) differ only by background.
  struct Look {
    std::uint8_t ch = 0;
    std::uint8_t attr = 0;
    bool operator==(const Look&) const = default;
  };

 private:
  using Looks = std::array<Look, page_cells>;

  // The terminal's cursor and pen as far as we know them; small, so that a
  // way of reaching a cell can be tried on a copy and kept or thrown away.
  struct State {
    int row = 0, col = 0;  // 0-based
    bool row_known = false, col_known = false;
    int fg = -1, bg = -1;       // adapter colours; -1 unknown, -2 the terminal's own
    int blink = -1, bold = -1;  // -1 unknown, 0 off, 1 on
    bool reset_sent = false;    // the reset whole, character set and all
  };

  bool fills_terminal() const;
  bool can_clear() const;
  void body(const Page& next, std::string& out);
  void paint_cheapest(const Looks& next, bool over, bool own_clear, bool background_clear, std::string& out);
  void clear_to(Look blank, std::string& out);
  void row(int r, const Looks& next, std::string& out);
  bool changed(int r, int c, const Looks& next) const;
  int next_change(int r, int from, const Looks& next) const;
  std::pair<int, int> next_change_after(int r, int from, const Looks& next) const;
  std::size_t move_cost(State st, int r, int c) const;
  void mark(int r, int from, int to, const Looks& next);
  void reach(int r, int c, const Looks& cells, std::string& out);
  int write_run(int r, int c, const Looks& next, std::string& out);
  bool erases_as(Look blank) const;
  void place_cursor(const Page& next, std::string& out);
  void move_to(State& st, int r, int c, std::string& out) const;
  void pen_for(State& st, Look look, std::string& out, bool settle = false) const;
  void glyph(State& st, int r, int c, Look look, std::string& out) const;
  void advance_to(State& st, int col) const;
  void show_cursor(bool shown, std::string& out);

  const TerminalCaps* caps_;
  TerminalSize size_;
  Looks shown_{};
  bool shown_known_ = false;
  State st_;
  int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
};

}  // namespace vantwin::platform
