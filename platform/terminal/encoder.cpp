// SPDX-License-Identifier: MIT
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/terminal/encoder.hpp>

namespace vantwin::platform {
namespace {

using Look = Encoder::Look;

constexpr std::string_view sync_begin = "\x1b[?2026h";
constexpr std::string_view sync_end = "\x1b[?2026l";
// Updates longer than this are wrapped in a synchronized update; shorter
// ones go out in one write, which terminals draw whole anyway.
constexpr std::size_t sync_threshold = 256;

// Cells the page holds where the terminal's own blank is meant: the kept
// screen a module starts on, and everything after a clear in the
// terminal's colours. No adapter blank looks like it.
constexpr Look terminal_blank{32, 0xFF};
constexpr int own_colour = -2;

Look look_of(std::uint8_t ch, std::uint8_t attr) {
  if (ch == 0xFF && attr == 0xFF) return terminal_blank;
  if (ch == 0 || ch == 32) return {32, static_cast<std::uint8_t>(attr & 0x70)};
  return {ch, attr};
}

bool is_blank(Look l) { return l.ch == 32; }
int fg_of(Look l) { return l.attr & 15; }
int bg_of(Look l) { return l == terminal_blank ? own_colour : (l.attr >> 4) & 7; }
int blink_of(Look l) { return l.attr >> 7; }
std::size_t cell_index(int r, int c) { return static_cast<std::size_t>(r * page_columns + c); }

constexpr std::size_t impossible = std::numeric_limits<std::size_t>::max();

// n cells along an axis by the parameterized move, or by its one-cell form
// repeated (worth it for a few cells only); the cost, and the bytes when
// `out` is given.
std::size_t relative(const Expanded& by_count, const std::string& one, int n, std::string* out) {
  const std::size_t counted = by_count.empty() ? impossible : by_count[static_cast<std::size_t>(n)].size();
  const std::size_t repeated = one.empty() || n > 4 ? impossible : one.size() * static_cast<std::size_t>(n);
  if (counted == impossible && repeated == impossible) return impossible;
  if (out != nullptr) {
    if (counted <= repeated) {
      *out += by_count[static_cast<std::size_t>(n)];
    } else {
      for (int i = 0; i < n; ++i) *out += one;
    }
  }
  return std::min(counted, repeated);
}

std::size_t put(const std::string& s, std::string* out) {
  if (s.empty()) return impossible;
  if (out != nullptr) *out += s;
  return s.size();
}

// One way of moving along one axis: its cost, and its bytes when `out` is
// given; `impossible` where it does not apply or the terminal lacks it.
struct Step {
  bool known;  // the cursor's position on this axis is known
  int from, to;
};
using Move = std::size_t (*)(const TerminalCaps&, const Step&, std::string*);

constexpr Move horizontal_moves[] = {
    [](const TerminalCaps& t, const Step& s, std::string* o) { return s.to == 0 ? put(t.cr, o) : impossible; },
    [](const TerminalCaps& t, const Step& s, std::string* o) {
      return t.hpa.empty() ? impossible : put(t.hpa[static_cast<std::size_t>(s.to)], o);
    },
    [](const TerminalCaps& t, const Step& s, std::string* o) {  // CR, then forward
      if (s.to == 0 || t.cr.empty() || relative(t.cuf, t.cuf1, s.to, nullptr) == impossible) return impossible;
      const std::size_t cr = put(t.cr, o);
      return cr + relative(t.cuf, t.cuf1, s.to, o);
    },
    [](const TerminalCaps& t, const Step& s, std::string* o) {
      return s.known && s.to > s.from ? relative(t.cuf, t.cuf1, s.to - s.from, o) : impossible;
    },
    [](const TerminalCaps& t, const Step& s, std::string* o) {
      return s.known && s.to < s.from ? relative(t.cub, t.cub1, s.from - s.to, o) : impossible;
    },
};

constexpr Move vertical_moves[] = {
    [](const TerminalCaps& t, const Step& s, std::string* o) {
      return t.vpa.empty() ? impossible : put(t.vpa[static_cast<std::size_t>(s.to)], o);
    },
    // Down by line feeds too: output processing is off, and the page never
    // reaches below the terminal's last row, so nothing scrolls.
    [](const TerminalCaps& t, const Step& s, std::string* o) {
      return s.to > s.from ? relative(t.cud, t.cud1, s.to - s.from, o) : impossible;
    },
    [](const TerminalCaps& t, const Step& s, std::string* o) {
      return s.to < s.from ? relative(t.cuu, t.cuu1, s.from - s.to, o) : impossible;
    },
    // Up one row by a reverse index, often shorter: it scrolls only from
    // the top row, and a move up never starts there.
    [](const TerminalCaps& t, const Step& s, std::string* o) { return s.to + 1 == s.from ? put(t.ri, o) : impossible; },
};

// The cheapest move that applies, and its cost; none (cost 0) when the
// cursor is there already.
template <std::size_t N>
std::pair<Move, std::size_t> cheapest(const Move (&moves)[N], const TerminalCaps& caps, const Step& step) {
  if (step.known && step.from == step.to) return {nullptr, 0};
  std::pair<Move, std::size_t> best{nullptr, impossible};
  for (Move m : moves)
    if (const std::size_t cost = m(caps, step, nullptr); cost < best.second) best = {m, cost};
  return best;
}

// The attribute changes of one pen change, merged into one SGR where the
// terminal's strings allow it.
class SgrBuilder {
 public:
  explicit SgrBuilder(std::string& out) : out_(out) {}
  void add(const SgrPiece& piece) {
    if (piece.raw.empty()) return;
    if (!piece.mergeable) {
      flush();
      out_ += piece.raw;
      return;
    }
    // A 24-bit colour after a reset in one SGR is dropped by some terminals.
    if (piece.truecolour && after_reset_) flush();
    pieces_[count_++] = &piece;
    after_reset_ = after_reset_ || piece.params == "0";
    if (count_ == pieces_.size()) flush();
  }
  void flush() {
    if (count_ == 1) out_ += pieces_[0]->raw;
    if (count_ > 1) {
      for (std::size_t i = 0; i < count_; ++i) out_ += pieces_[i]->other;
      out_ += "\x1b[";
      for (std::size_t i = 0; i < count_; ++i) {
        if (i > 0) out_ += ';';
        out_ += pieces_[i]->params;
      }
      out_ += 'm';
    }
    count_ = 0;
    after_reset_ = false;
  }
  ~SgrBuilder() { flush(); }

 private:
  std::string& out_;
  std::array<const SgrPiece*, 5> pieces_{};
  std::size_t count_ = 0;
  bool after_reset_ = false;
};

}  // namespace

Encoder::Encoder(const TerminalCaps& caps, TerminalSize size) : caps_(&caps), size_(size) {}

void Encoder::resize(TerminalSize size) {
  size_ = size;
  invalidate();
}

void Encoder::invalidate() {
  shown_known_ = false;
  st_ = State{};
  cursor_shown_ = -1;
}

void Encoder::assume_shown(const Page& page) {
  for (std::size_t i = 0; i < page_cells; ++i) shown_[i] = look_of(page.cells[2 * i], page.cells[2 * i + 1]);
  shown_known_ = true;
}

void Encoder::update(const Page& next, std::string& out) {
  std::string cells;
  cells.reserve(256);
  const bool was_shown = cursor_shown_ != 0;
  body(next, cells);
  if (cells.size() > sync_threshold) {
    out += sync_begin;
    if (was_shown) show_cursor(false, out);
    out += cells;
    place_cursor(next, out);
    out += sync_end;
  } else {
    out += cells;
    place_cursor(next, out);
  }
}

void Encoder::leave(std::uint8_t console_attribute, int row, int column, std::string& out) {
  pen_for(st_, Look{'x', console_attribute}, out);  // a glyph look: fg, bg and blink all count
  move_to(st_, row - 1, column - 1, out);
  show_cursor(true, out);
}

void Encoder::notice(std::string_view text, std::string& out) {
  clear_to(terminal_blank, out);
  for (char ch : text) out += ch;
  st_.col += static_cast<int>(text.size());
  st_.col_known = st_.col < size_.columns;
  shown_known_ = false;
}

bool Encoder::fills_terminal() const { return size_.columns == page_columns && size_.rows == page_rows; }

bool Encoder::can_clear() const { return !caps_->clear.empty() || (!caps_->ed.empty() && !caps_->cup.empty()); }

void Encoder::body(const Page& next, std::string& out) {
  Looks looks;
  int changed = 0;
  for (std::size_t i = 0; i < page_cells; ++i) {
    looks[i] = look_of(next.cells[2 * i], next.cells[2 * i + 1]);
    if (!shown_known_ || shown_[i] != looks[i]) ++changed;
  }
  // A clear to a background only where erasing keeps it and covers just
  // our page; one in the terminal's own colours wherever it can.
  const bool background_clear = fills_terminal() && caps_->bce && can_clear();
  if (!shown_known_) {
    // What the terminal showed is unknown. Beyond the page it must show its
    // own colours and nothing else, so a larger terminal is cleared in them.
    const bool can_draw_over = fills_terminal() || !can_clear();
    paint_cheapest(looks, can_draw_over, can_clear(), background_clear, out);
  } else if (changed > 300) {
    paint_cheapest(looks, true, false, background_clear, out);  // a big change: perhaps cheaper after a clear
  } else if (changed > 0) {
    for (int r = 0; r < page_rows; ++r) row(r, looks, out);
  }
}

// Draws `next` the shortest of the allowed ways: over what the terminal
// shows, after a clear in its own colours, or after a clear to the page's
// commonest background.
void Encoder::paint_cheapest(const Looks& next, bool over, bool own_clear, bool background_clear, std::string& out) {
  std::array<int, 8> count{};
  for (const Look& l : next)
    if (is_blank(l) && l != terminal_blank) ++count[static_cast<std::size_t>(bg_of(l))];
  const auto bg = static_cast<std::uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
  const Look commonest{32, static_cast<std::uint8_t>(bg << 4)};

  std::string best;
  Encoder chosen = *this;
  bool have = false;
  auto consider = [&](bool allowed, const Look* clear) {
    if (!allowed) return;
    Encoder trial = *this;
    std::string bytes;
    if (clear != nullptr) trial.clear_to(*clear, bytes);
    for (int r = 0; r < page_rows; ++r) trial.row(r, next, bytes);
    trial.shown_known_ = true;
    if (!have || bytes.size() < best.size()) {
      best = std::move(bytes);
      chosen = trial;
      have = true;
    }
  };
  consider(own_clear, &terminal_blank);
  consider(over, nullptr);
  consider(background_clear, &commonest);
  *this = chosen;
  out += best;
}

// Clears the whole terminal to `blank`: its own colours, or a background
// where erasing keeps it. The clear leaves the cursor at the top left.
void Encoder::clear_to(Look blank, std::string& out) {
  pen_for(st_, blank, out, true);
  const std::size_t home_cost = !caps_->home.empty() ? caps_->home.size()
                                : caps_->cup.empty() ? impossible
                                                     : caps_->cup[0].size();
  if (!caps_->clear.empty() &&
      (caps_->ed.empty() || home_cost == impossible || caps_->clear.size() <= home_cost + caps_->ed.size())) {
    out += caps_->clear;
  } else {
    out += !caps_->home.empty() ? caps_->home : caps_->cup[0];
    out += caps_->ed;
  }
  st_.row = st_.col = 0;
  st_.row_known = st_.col_known = true;
  shown_.fill(blank);
  shown_known_ = true;
}

// One row: each changed cell is reached, then written with as much of the
// run of equal cells that starts there as is worth taking along.
void Encoder::row(int r, const Looks& next, std::string& out) {
  const auto first = next.begin() + r * page_columns;
  if (shown_known_ && std::equal(first, first + page_columns, shown_.begin() + r * page_columns)) return;
  for (int c = next_change(r, 0, next); c < page_columns; c = next_change(r, c, next)) {
    reach(r, c, next, out);
    c = write_run(r, c, next, out);
  }
}

bool Encoder::changed(int r, int c, const Looks& next) const {
  const auto i = cell_index(r, c);
  return !shown_known_ || shown_[i] != next[i];
}

int Encoder::next_change(int r, int from, const Looks& next) const {
  while (from < page_columns && !changed(r, from, next)) ++from;
  return from;
}

// The first changed cell from (r, from) on, this row or a later one;
// page_rows for the row when there is none.
std::pair<int, int> Encoder::next_change_after(int r, int from, const Looks& next) const {
  for (; r < page_rows; ++r, from = 0)
    if (const int c = next_change(r, from, next); c < page_columns) return {r, c};
  return {page_rows, 0};
}

std::size_t Encoder::move_cost(State st, int r, int c) const {
  std::string bytes;
  move_to(st, r, c, bytes);
  return bytes.size();
}

void Encoder::mark(int r, int from, int to, const Looks& next) {
  for (int c = from; c <= to; ++c) shown_[cell_index(r, c)] = next[cell_index(r, c)];
}

// Reaches column c by a move, or by rewriting the unchanged cells between
// (as `cells` has them) when that is no longer: each costs a byte at least.
void Encoder::reach(int r, int c, const Looks& cells, std::string& out) {
  State moved = st_;
  std::string move;
  move_to(moved, r, c, move);
  const bool gap_ahead = st_.row_known && st_.col_known && st_.row == r && st_.col < c;
  if (gap_ahead && static_cast<std::size_t>(c - st_.col) <= move.size()) {
    State rewritten = st_;
    std::string rewrite;
    for (int g = st_.col; g < c; ++g) glyph(rewritten, r, g, cells[cell_index(r, g)], rewrite);
    if (rewrite.size() <= move.size()) {
      moved = rewritten;
      move = std::move(rewrite);
    }
  }
  st_ = moved;
  out += move;
}

// Whether erasing with the pen set for `blank` leaves cells that look like
// it: with the background where the terminal erases in it, and always in
// the terminal's own colours.
bool Encoder::erases_as(Look blank) const { return is_blank(blank) && (caps_->bce || blank == terminal_blank); }

// Writes the cell at column c, and the cells after it that look the same
// when a repeat or an erase takes them more cheaply; returns the column after.
int Encoder::write_run(int r, int c, const Looks& next, std::string& out) {
  const Look l = next[cell_index(r, c)];
  int run_end = c;  // the last cell of the run of l that needs writing
  int run_stop = c + 1;
  for (; run_stop < page_columns && next[cell_index(r, run_stop)] == l; ++run_stop)
    if (changed(r, run_stop, next)) run_end = run_stop;

  // A blank tail, erased to the end of the line where that is our page's end.
  if (erases_as(l) && !caps_->el.empty() && size_.columns == page_columns && run_stop == page_columns &&
      run_end - c + 1 > 3) {
    pen_for(st_, l, out);
    out += caps_->el;
    mark(r, c, page_columns - 1, next);
    return page_columns;
  }

  // libvterm (and the terminals built on it) leaves the cursor waiting to
  // wrap when a REP ends it on the last column; stop the repeat one short.
  if (run_end > c + 1 && run_end + 1 == size_.columns - 1) --run_end;
  const int n = run_end - c + 1;
  const auto count = static_cast<std::size_t>(n);
  const std::string_view text = cp437_utf8(l.ch);
  // Terminals repeat only a glyph of one byte (tmux ignores REP after others).
  const Repeat::Parts repeat = text.size() == 1 && n >= 2 ? caps_->rep.parts(count) : Repeat::Parts{};
  const std::size_t repeat_bytes = repeat.usable ? repeat.before.size() + 1 + repeat.after.size() : impossible;
  std::size_t repeat_cost = repeat_bytes;
  // An erase leaves the cursor where it was, a repeat at the run's end: each
  // is priced with the move to the next change from where it leaves it.
  std::size_t erase_cost = erases_as(l) && !caps_->ech.empty() ? caps_->ech[count].size() : impossible;
  if (erase_cost != impossible && repeat_cost != impossible) {
    if (const auto [r2, c2] = next_change_after(r, run_end + 1, next); r2 < page_rows) {
      State after_erase = st_, after_repeat = st_;
      after_erase.row = after_repeat.row = r;
      after_erase.row_known = after_repeat.row_known = true;
      after_erase.col = c;
      advance_to(after_repeat, run_end + 1);
      erase_cost += move_cost(after_erase, r2, c2);
      repeat_cost += move_cost(after_repeat, r2, c2);
    }
  }
  if (erase_cost != impossible && caps_->ech[count].size() < count && erase_cost <= repeat_cost) {
    pen_for(st_, l, out);
    out += caps_->ech[count];
    mark(r, c, run_end, next);
    return run_end + 1;
  }
  if (repeat.usable && repeat_bytes < count) {
    pen_for(st_, l, out);
    out += repeat.before;
    out += text;
    out += repeat.after;
    st_.row = r;
    st_.row_known = true;
    advance_to(st_, run_end + 1);
    mark(r, c, run_end, next);
    return run_end + 1;
  }
  glyph(st_, r, c, l, out);
  mark(r, c, c, next);
  return c + 1;
}

void Encoder::glyph(State& st, int r, int c, Look look, std::string& out) const {
  pen_for(st, look, out);
  out += cp437_utf8(look.ch);
  st.row = r;
  st.row_known = true;
  advance_to(st, c + 1);
}

// After writing up to column `col`. Past the last column the cursor waits to
// wrap, where it stands is up to the terminal, unless the terminal is wider.
void Encoder::advance_to(State& st, int col) const {
  st.col = col;
  st.col_known = col < page_columns || size_.columns > page_columns;
}

void Encoder::move_to(State& st, int r, int c, std::string& out) const {
  r = std::clamp(r, 0, page_rows - 1);  // a cursor off the page goes to its edge
  c = std::clamp(c, 0, page_columns - 1);
  if (st.row_known && st.col_known && st.row == r && st.col == c) return;
  const std::string& cup = r == 0 && c == 0 && !caps_->home.empty() && caps_->home.size() < caps_->cup[0].size()
                               ? caps_->home
                               : caps_->cup[cell_index(r, c)];
  const Step down{true, st.row, r}, across{st.col_known, st.col, c};
  if (st.row_known) {
    const auto [vertical, v_cost] = cheapest(vertical_moves, *caps_, down);
    const auto [horizontal, h_cost] = cheapest(horizontal_moves, *caps_, across);
    if (v_cost != impossible && h_cost != impossible && v_cost + h_cost < cup.size()) {
      if (vertical != nullptr) vertical(*caps_, down, &out);
      if (horizontal != nullptr) horizontal(*caps_, across, &out);
      st.row = r;
      st.col = c;
      st.col_known = true;
      return;
    }
  }
  out += cup;
  st.row = r;
  st.col = c;
  st.row_known = st.col_known = true;
}

// The pen for `look`, from the pen the terminal holds. Blanks need only
// their background. Blink and bold can be turned off only by the reset,
// which takes the colours with it; `settle` resets a pen not known yet.
void Encoder::pen_for(State& st, Look look, std::string& out, bool settle) const {
  const TerminalCaps& caps = *caps_;
  const bool blank = is_blank(look);
  const bool bright = !blank && caps.bold_for_bright && fg_of(look) >= 8 && !caps.bold.raw.empty();
  const bool blinking = !blank && blink_of(look) == 1 && !caps.blink.raw.empty();
  const int bg = bg_of(look);
  const bool reset = ((!blank || settle) && ((st.blink != 0 && !blinking) || (st.bold != 0 && !bright))) ||
                     (bg == own_colour && st.bg != own_colour);
  SgrBuilder sgr(out);
  if (reset && !caps.sgr0.raw.empty()) {
    sgr.add(st.reset_sent ? caps.sgr0_again : caps.sgr0);
    st.reset_sent = true;
    st.fg = st.bg = own_colour;
    st.blink = st.bold = 0;
  }
  if (blinking && st.blink != 1) {
    sgr.add(caps.blink);
    st.blink = 1;
  }
  if (bright && st.bold != 1) {
    sgr.add(caps.bold);
    st.bold = 1;
  }
  if (!caps.colours) return;
  if (!blank && st.fg != fg_of(look)) {
    sgr.add(caps.foreground[static_cast<std::size_t>(fg_of(look))]);
    st.fg = fg_of(look);
  }
  if (bg != own_colour && st.bg != bg) {
    sgr.add(caps.background[static_cast<std::size_t>(bg)]);
    st.bg = bg;
  }
}

void Encoder::show_cursor(bool shown, std::string& out) {
  const std::string& bytes = shown ? caps_->cnorm : caps_->civis;
  if (cursor_shown_ == (shown ? 1 : 0) || bytes.empty()) return;
  out += bytes;
  cursor_shown_ = shown ? 1 : 0;
}

// After the body the terminal shows the page: `shown_` holds its cells.
void Encoder::place_cursor(const Page& next, std::string& out) {
  if (next.cursor_visible) reach(next.cursor_row - 1, next.cursor_column - 1, shown_, out);
  show_cursor(next.cursor_visible, out);
}

}  // namespace vantwin::platform
