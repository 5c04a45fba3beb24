#include "platform/terminal/encoder.hpp"

#include <algorithm>
#include <string_view>

#include "platform/machine/cp437.hpp"
#include "platform/machine/palette.hpp"

namespace platform {
namespace {

using Look = Encoder::Look;

constexpr std::string_view sync_begin = "\x1b[?2026h";
constexpr std::string_view sync_end = "\x1b[?2026l";
constexpr std::string_view cursor_hide = "\x1b[?25l";
constexpr std::string_view cursor_show = "\x1b[?25h";
// Updates longer than this are wrapped in a synchronized update; shorter
// ones go out in one write, which terminals draw whole anyway.
constexpr std::size_t sync_threshold = 96;

Look look_of(std::uint8_t ch, std::uint8_t attr) {
  if (ch == 0 || ch == 32) return {32, static_cast<std::uint8_t>(attr & 0x70)};
  return {ch, attr};
}

bool is_blank(Look l) { return l.ch == 32; }
std::size_t cell_index(int r, int c) { return static_cast<std::size_t>(r * page_columns + c); }
int fg_of(Look l) { return l.attr & 15; }
int bg_of(Look l) { return (l.attr >> 4) & 7; }
int blink_of(Look l) { return l.attr >> 7; }

std::size_t digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

void put_number(std::string& out, int n) {
  if (n >= 100) out += static_cast<char>('0' + n / 100);
  if (n >= 10) out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}

// CSI n <final>, with n left out where it is the default 1.
void put_csi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) put_number(out, n);
  out += final;
}
std::size_t csi_cost(int n) { return 3 + (n == 1 ? 0 : digits(n)); }

void put_colour(std::string& out, bool truecolor, bool background, int colour) {
  if (truecolor) {
    out += background ? "48;2;" : "38;2;";
    const auto& rgb = adapter_rgb[static_cast<std::size_t>(colour)];
    put_number(out, rgb[0]);
    out += ';';
    put_number(out, rgb[1]);
    out += ';';
    put_number(out, rgb[2]);
  } else {
    const int ansi = ansi_colour(colour);
    put_number(out, background ? 40 + ansi : colour < 8 ? 30 + ansi : 90 + ansi - 8);
  }
}

// The cost model of cursor movement: each way of moving along one axis, when
// it applies and what it costs in bytes. The cheapest that applies is sent.
struct Step {
  bool known;  // the cursor's position on this axis is known
  int from, to;
};

struct Move {
  bool (*applies)(const Step&);
  std::size_t (*cost)(const Step&);
  void (*emit)(std::string&, const Step&);
};

std::size_t count(int n) { return static_cast<std::size_t>(n); }

constexpr Move horizontal_moves[] = {
    {[](const Step& s) { return s.to == 0; },  // CR
     [](const Step&) -> std::size_t { return 1; }, [](std::string& o, const Step&) { o += '\r'; }},
    {[](const Step&) { return true; },  // CHA
     [](const Step& s) { return csi_cost(s.to + 1); },
     [](std::string& o, const Step& s) { put_csi(o, s.to + 1, 'G'); }},
    {[](const Step& s) { return s.to > 0; },  // CR, then CUF
     [](const Step& s) { return 1 + csi_cost(s.to); },
     [](std::string& o, const Step& s) {
       o += '\r';
       put_csi(o, s.to, 'C');
     }},
    {[](const Step& s) { return s.known && s.to > s.from; },  // CUF
     [](const Step& s) { return csi_cost(s.to - s.from); },
     [](std::string& o, const Step& s) { put_csi(o, s.to - s.from, 'C'); }},
    {[](const Step& s) { return s.known && s.to < s.from; },  // CUB
     [](const Step& s) { return csi_cost(s.from - s.to); },
     [](std::string& o, const Step& s) { put_csi(o, s.from - s.to, 'D'); }},
    {[](const Step& s) { return s.known && s.to < s.from && s.from - s.to <= 3; },  // BS
     [](const Step& s) { return count(s.from - s.to); },
     [](std::string& o, const Step& s) { o.append(count(s.from - s.to), '\b'); }},
};

constexpr Move vertical_moves[] = {
    {[](const Step&) { return true; },  // VPA
     [](const Step& s) { return csi_cost(s.to + 1); },
     [](std::string& o, const Step& s) { put_csi(o, s.to + 1, 'd'); }},
    {[](const Step& s) { return s.to > s.from; },  // CUD
     [](const Step& s) { return csi_cost(s.to - s.from); },
     [](std::string& o, const Step& s) { put_csi(o, s.to - s.from, 'B'); }},
    {[](const Step& s) { return s.to > s.from && s.to - s.from <= 3; },  // LF (no output processing)
     [](const Step& s) { return count(s.to - s.from); },
     [](std::string& o, const Step& s) { o.append(count(s.to - s.from), '\n'); }},
    {[](const Step& s) { return s.to < s.from; },  // CUU
     [](const Step& s) { return csi_cost(s.from - s.to); },
     [](std::string& o, const Step& s) { put_csi(o, s.from - s.to, 'A'); }},
};

// The cheapest move that applies; none when the cursor is there already.
template <std::size_t N>
const Move* cheapest(const Move (&moves)[N], const Step& step) {
  if (step.known && step.from == step.to) return nullptr;
  const Move* best = nullptr;
  for (const Move& m : moves)
    if (m.applies(step) && (best == nullptr || m.cost(step) < best->cost(step))) best = &m;
  return best;
}

std::size_t cost_of(const Move* move, const Step& step) { return move == nullptr ? 0 : move->cost(step); }

void put_move(std::string& out, const Move* move, const Step& step) {
  if (move != nullptr) move->emit(out, step);
}

}  // namespace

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
    if (was_shown) {
      out += cursor_hide;
      cursor_shown_ = 0;
    }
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
  if (cursor_shown_ != 1) out += cursor_show;
  cursor_shown_ = 1;
}

void Encoder::body(const Page& next, std::string& out) {
  Looks looks;
  int changed = 0;
  for (std::size_t i = 0; i < page_cells; ++i) {
    looks[i] = look_of(next.cells[2 * i], next.cells[2 * i + 1]);
    if (!shown_known_ || shown_[i] != looks[i]) ++changed;
  }
  if (changed == 0) return;

  // A big change may be cheaper as a clear to the commonest background
  // first; erasing is safe only when the terminal is exactly our page.
  if (changed > 300 && caps_.columns == page_columns && caps_.rows == page_rows) {
    std::array<int, 8> count{};
    for (const Look& l : looks)
      if (is_blank(l)) ++count[static_cast<std::size_t>(bg_of(l))];
    const auto bg = static_cast<std::uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
    Encoder cleared = *this;
    std::string via_clear;
    cleared.clear_to(bg, via_clear);
    for (int r = 0; r < page_rows; ++r) cleared.row(r, looks, via_clear);
    std::string direct;
    Encoder plain = *this;
    for (int r = 0; r < page_rows; ++r) plain.row(r, looks, direct);
    *this = via_clear.size() < direct.size() ? cleared : plain;
    out += via_clear.size() < direct.size() ? via_clear : direct;
    return;
  }
  for (int r = 0; r < page_rows; ++r) row(r, looks, out);
}

void Encoder::clear_to(std::uint8_t bg, std::string& out) {
  const Look blank{32, static_cast<std::uint8_t>(bg << 4)};
  pen_for(st_, blank, out);
  out += "\x1b[2J";
  shown_.fill(blank);
  shown_known_ = true;
}

// One row: each changed cell is reached, then written with as much of the
// run of equal cells that starts there as is worth taking along.
void Encoder::row(int r, const Looks& next, std::string& out) {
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

void Encoder::mark(int r, int from, int to, const Looks& next) {
  for (int c = from; c <= to; ++c) shown_[cell_index(r, c)] = next[cell_index(r, c)];
}

// Reaches column c by a move, or by rewriting the unchanged cells between
// when that is no longer (each cell costs at least one byte).
void Encoder::reach(int r, int c, const Looks& next, std::string& out) {
  State moved = st_;
  std::string move;
  move_to(moved, r, c, move);
  const bool gap_ahead = st_.row_known && st_.col_known && st_.row == r && st_.col < c;
  if (gap_ahead && static_cast<std::size_t>(c - st_.col) <= move.size()) {
    State rewritten = st_;
    std::string rewrite;
    for (int g = st_.col; g < c; ++g) glyph(rewritten, r, g, next[cell_index(r, g)], rewrite);
    if (rewrite.size() <= move.size()) {
      moved = rewritten;
      move = std::move(rewrite);
    }
  }
  st_ = moved;
  out += move;
}

// Writes the cell at column c, and the cells after it that look the same
// when a repeat or an erase takes them more cheaply; returns the column after.
int Encoder::write_run(int r, int c, const Looks& next, std::string& out) {
  const Look l = next[cell_index(r, c)];
  int run_end = c;  // the last cell of the run of l that needs writing
  int run_stop = c + 1;
  for (; run_stop < page_columns && next[cell_index(r, run_stop)] == l; ++run_stop)
    if (changed(r, run_stop, next)) run_end = run_stop;

  if (is_blank(l) && caps_.columns == page_columns && run_stop == page_columns && run_end - c + 1 > 3) {
    pen_for(st_, l, out);
    out += "\x1b[K";
    mark(r, c, page_columns - 1, next);
    return page_columns;
  }

  // libvterm (and the terminals built on it) leaves the cursor waiting to
  // wrap when a REP ends it on the last column; stop the repeat one short.
  if (run_end > c + 1 && run_end + 1 == caps_.columns - 1) --run_end;
  const int repeats = run_end - c;
  const std::size_t len = cp437_utf8(l.ch).size();
  const bool rep = caps_.rep && (len == 1 || caps_.rep_multibyte);
  if (rep && repeats >= 1 && csi_cost(repeats) < static_cast<std::size_t>(repeats) * len) {
    glyph(st_, r, c, l, out);
    put_csi(out, repeats, 'b');
    advance_to(st_, run_end + 1);
    mark(r, c, run_end, next);
    return run_end + 1;
  }
  if (!caps_.rep && is_blank(l) && csi_cost(repeats + 1) < static_cast<std::size_t>(repeats + 1)) {
    pen_for(st_, l, out);
    put_csi(out, repeats + 1, 'X');  // erases without moving the cursor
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
  st.col_known = col < page_columns || caps_.columns > page_columns;
}

void Encoder::move_to(State& st, int r, int c, std::string& out) const {
  if (st.row_known && st.col_known && st.row == r && st.col == c) return;
  const std::size_t cup = 3 + (r != 0 || c != 0 ? digits(r + 1) : 0) + (c != 0 ? 1 + digits(c + 1) : 0);
  const Step down{true, st.row, r}, across{st.col_known, st.col, c};
  const Move* vertical = st.row_known ? cheapest(vertical_moves, down) : nullptr;
  const Move* horizontal = st.row_known ? cheapest(horizontal_moves, across) : nullptr;
  if (st.row_known && cost_of(vertical, down) + cost_of(horizontal, across) < cup) {
    put_move(out, vertical, down);
    put_move(out, horizontal, across);
  } else {
    out += "\x1b[";
    if (r != 0 || c != 0) put_number(out, r + 1);
    if (c != 0) {
      out += ';';
      put_number(out, c + 1);
    }
    out += 'H';
  }
  st.row = r;
  st.col = c;
  st.row_known = st.col_known = true;
}

void Encoder::pen_for(State& st, Look look, std::string& out) const {
  const bool blank = is_blank(look);
  const bool need_blink = !blank && st.blink != blink_of(look);
  // SGR 0 (used the first time blink must be off) resets the colours too.
  const bool reset = need_blink && st.blink < 0 && blink_of(look) == 0;
  if (reset) st.fg = st.bg = -1;
  const bool need_bg = st.bg != bg_of(look);
  const bool need_fg = !blank && st.fg != fg_of(look);
  if (!need_bg && !need_fg && !need_blink) return;
  out += "\x1b[";
  bool first = true;
  auto sep = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (need_blink) {
    sep();
    out += reset ? "0" : blink_of(look) == 1 ? "5" : "25";
    st.blink = blink_of(look);
  }
  if (need_fg) {
    sep();
    put_colour(out, caps_.truecolor, false, fg_of(look));
    st.fg = fg_of(look);
  }
  if (need_bg) {
    sep();
    put_colour(out, caps_.truecolor, true, bg_of(look));
    st.bg = bg_of(look);
  }
  out += 'm';
}

void Encoder::place_cursor(const Page& next, std::string& out) {
  if (next.cursor_visible) {
    move_to(st_, next.cursor_row - 1, next.cursor_column - 1, out);
    if (cursor_shown_ != 1) out += cursor_show;
    cursor_shown_ = 1;
  } else if (cursor_shown_ != 0) {
    out += cursor_hide;
    cursor_shown_ = 0;
  }
}

}  // namespace platform
