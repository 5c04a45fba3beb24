// SPDX-License-Identifier: MIT
#pragma once
// Turns the difference between what the terminal shows and the next page of
// the adapter into the shortest byte string this terminal understands:
// changed cells only, the cheapest cursor move or a rewrite of the cells
// between, the fewest attribute changes from the pen the terminal already
// holds, repeats and erases where the terminal has them, all priced by the
// real lengths of its capability strings. The work is in proportion to the
// cells changed (each way of writing a run priced in constant time), and a
// warm encoder allocates nothing.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vantwin/platform/page.hpp>
#include <vantwin/platform/terminal/caps_snapshot.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace vantwin::platform {

class Encoder {
 public:
  using Cells = std::bitset<page_cells>;

  // Draws by `caps` (with cursor addressing), shared with its copies.
  Encoder(CapsSnapshot caps, TerminalSize size);
  // Draws by a snapshot of its own of `caps`.
  Encoder(const TerminalCaps& caps, TerminalSize size) : Encoder(CapsSnapshot(caps), size) {}

  // Draws by `caps` from now on. What the terminal shows stays known: where
  // the new description changes how the page looks, the caller repaints.
  void redescribe(CapsSnapshot caps);
  const CapsSnapshot& caps() const { return caps_; }

  // The terminal changed its size: what it shows is unknown.
  void resize(TerminalSize size);

  // Forget what the terminal shows: the next update clears it and repaints
  // the page (beyond the page the terminal keeps its own colours).
  void invalidate();

  // The terminal shows a screen of its own, to be kept: only the cells the
  // program writes (told by written()) are sent, whatever their value; the
  // others stay as the terminal shows them, or its own blank after a
  // repaint.
  void keep_shown();

  // The terminal shows `page` already, its cursor where the page has it
  // (the module before drew it and handed it on): only what differs from it
  // is sent. Its pen is unknown.
  void shown(const Page& page);

  // The cells the program wrote since the last update (kept ones among them
  // are sent by the next one).
  void written(const Cells& cells);

  // Appends the bytes that turn the terminal's screen into `next`.
  void update(const Page& next, std::string& out);

  // Appends what leaves the terminal in the console's colours with the
  // cursor shown where the console's is (for the hand-over and the end).
  void leave(std::uint8_t console_attribute, int row, int column, std::string& out);

  // Appends the terminal's own reset of its attributes (sgr0, and its
  // normal character set): for every exit but the hand-over.
  void reset_attributes(std::string& out);

  // Appends a clear in the terminal's own colours with `text` at its top
  // left; the page counts as not shown.
  void notice(std::string_view text, std::string& out);

  // A cell as it looks: blanks (0 and 32) differ only by background.
  struct Look {
    std::uint8_t ch = 0;
    std::uint8_t attr = 0;
    bool operator==(const Look&) const = default;
  };

  // The ways of writing a run of equal cells, and whether this terminal
  // has what each takes (for show-keys).
  struct WayOffered {
    const char* name;
    bool offered;
  };
  static std::vector<WayOffered> ways_for(const TerminalCaps& caps);

 private:
  using Looks = std::array<Look, page_cells>;

  // The terminal's cursor and pen as far as we know them (empty: unknown);
  // small, so that a way of reaching a cell can be tried on a copy and kept
  // or thrown away.
  struct State {
    std::optional<int> row, col;      // 0-based
    std::optional<int> fg, bg;        // adapter colours, or own_colour
    std::optional<bool> blink, bold;  // attributes on
    std::optional<bool> alternate;    // in the line-drawing set
    bool reset_sent = false;          // the reset whole, character set and all
  };

  // A run of equal cells from column c of row r: the cells to `end` need
  // writing (the one at `end` among them), those before `stop` look alike.
  // The ways of writing it are priced by their bytes and the move to the
  // next change from where each leaves the cursor (Moves: the next change
  // searched once for each place a way covers to).
  struct Run {
    int r, c, end, stop;
    Look look;
    std::size_t count() const { return static_cast<std::size_t>(end - c + 1); }
  };
  class Moves;
  // Each way has one function, which writes from the pen and cursor of `st`
  // (and moves them on): it is priced by what it writes on a copy, and
  // what the cheapest wrote is what is sent, so that the price and the
  // bytes cannot disagree.
  struct Way {
    const char* name;
    bool (*offered)(const TerminalCaps&);  // the terminal has what it takes
    bool (*applies)(const Encoder&, const Run&);
    int (*write)(const Encoder&, const Run&, State&, std::string&);  // the column after
    // Writes the run's first cell only, the rest priced as the same again.
    bool cell_by_cell = false;
  };
  static const Way run_ways[];
  // Each way tried, and its bytes, kept from run to run.
  struct Trial {
    State st;
    std::string bytes;
    int after = 0;
  };
  const Way* cheapest_way(const Run& run, Moves& moves, std::size_t* price = nullptr);
  bool another_way_applies(const Run& run) const;
  std::size_t repeated(const Run& run) const;

  // What the terminal shows as far as we know it: tried on a copy when the
  // ways of painting a whole page are compared.
  struct Screen {
    Looks shown{};
    bool known = false;
    State st;
  };

  void offer_ways();
  bool fills_terminal() const;
  bool can_clear() const;
  void body(const Page& next, std::string& out);
  void paint_cheapest(const Looks& next, bool over, bool own_clear, bool background_clear, std::string& out);
  struct PenFloor {
    std::size_t fg = 0, bg = 0, both = 0;
  };
  static PenFloor pen_floor(const TerminalCaps& caps);
  std::size_t painting_floor(const Looks& next, const Look* clear) const;
  std::size_t closer_floor(const Looks& next, const Look* clear);
  void clear_to(Look blank, std::string& out);
  void row(int r, const Looks& next, std::string& out);
  bool changed(int r, int c, const Looks& next) const;
  int next_change(int r, int from, const Looks& next) const;
  std::pair<int, int> next_change_after(int r, int from, const Looks& next) const;
  struct Route;
  Route route(const State& st, int r, int c) const;
  std::size_t move_cost(const State& st, int r, int c) const;
  void mark(int r, int from, int to, const Looks& next);
  void reach(int r, int c, const Looks& cells, std::string& out);
  Run run_at(int r, int c, const Looks& next) const;
  int run_start(int r, int c, const Looks& next);
  int write_run(int r, int c, const Looks& next, std::string& out);
  bool erases_as(Look blank) const;
  void place_cursor(const Page& next, std::string& out);
  const std::string& address(int r, int c) const;
  void move_to(State& st, int r, int c, std::string& out) const;
  void pen_for(State& st, Look look, std::string& out, bool settle = false) const;
  void shift_to(State& st, bool alternate, std::string& out) const;
  void glyph(State& st, int r, int c, Look look, std::string& out) const;
  void advance_to(State& st, int col) const;
  void show_cursor(bool shown, std::string& out);

  CapsSnapshot caps_;
  TerminalSize size_;
  Screen screen_;
  Cells kept_;  // cells that show the terminal's own screen, never written
  std::optional<bool> cursor_shown_;
  std::array<const Way*, 4> ways_{};  // those this terminal offers
  // Kept from update to update, so that a warm encoder allocates nothing.
  std::string cells_, trial_, best_, gap_;
  std::array<Trial, 4> trials_;
  PenFloor pen_floor_;
  std::string pen_scratch_;
};

}  // namespace vantwin::platform
