#pragma once
// Turns the difference between what the terminal shows and the next page of
// the adapter into the shortest byte string we know how to make: changed
// cells only, the cheapest cursor move or a rewrite of the cells between,
// the shortest SGR from the attribute the terminal already holds, REP for
// runs, EL/ED where the terminal's size makes them safe.
#include <array>
#include <cstdint>
#include <string>

#include "platform/page.hpp"

namespace platform {

// What we may send to this terminal.
struct TerminalCaps {
  int columns = page_columns;
  int rows = page_rows;
  bool truecolor = false;     // 24-bit SGR colours
  bool rep = true;            // CSI n b (not on the Linux console)
  bool rep_multibyte = true;  // REP of a glyph sent as several UTF-8 bytes (not in tmux)
};

class Encoder {
 public:
  explicit Encoder(TerminalCaps caps = {}) : caps_(caps) {}

  void set_caps(const TerminalCaps& caps) { caps_ = caps; }

  // Forget what the terminal shows: the next update repaints everything.
  void invalidate();

  // The terminal shows `page` already (its cursor and pen stay unknown).
  void assume_shown(const Page& page);

  // Appends the bytes that turn the terminal's screen into `next`.
  void update(const Page& next, std::string& out);

  // Appends what leaves the terminal in the console's colours with the
  // cursor shown where the console's is (for the hand-over and the end).
  void leave(std::uint8_t console_attribute, int row, int column, std::string& out);

  // A cell as it looks: blanks (0 and 32) differ only by background.
  struct Look {
    std::uint8_t ch = 0;
    std::uint8_t attr = 0;
    bool operator==(const Look&) const = default;
  };

 private:
  // The terminal's cursor and pen as far as we know them; small, so that a
  // way of reaching a cell can be tried on a copy and kept or thrown away.
  struct State {
    int row = 0, col = 0;  // 0-based
    bool row_known = false, col_known = false;
    int fg = -1, bg = -1, blink = -1;  // -1: unknown
  };

  void body(const Page& next, std::string& out);
  using Looks = std::array<Look, page_cells>;
  void row(int r, const Looks& next, std::string& out);
  bool changed(int r, int c, const Looks& next) const;
  int next_change(int r, int from, const Looks& next) const;
  void mark(int r, int from, int to, const Looks& next);
  void reach(int r, int c, const Looks& next, std::string& out);
  int write_run(int r, int c, const Looks& next, std::string& out);
  void clear_to(std::uint8_t bg, std::string& out);
  void place_cursor(const Page& next, std::string& out);
  void move_to(State& st, int r, int c, std::string& out) const;
  void pen_for(State& st, Look look, std::string& out) const;
  void glyph(State& st, int r, int c, Look look, std::string& out) const;
  void advance_to(State& st, int col) const;

  TerminalCaps caps_;
  std::array<Look, page_cells> shown_{};
  bool shown_known_ = false;
  State st_;
  int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
};

}  // namespace platform
