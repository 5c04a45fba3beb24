// SPDX-License-Identifier: MIT
#include "bench/ordered_encoder.hpp"

#include <algorithm>
#include <limits>

namespace bench {
namespace {

using vantwin::platform::page_cells;
using vantwin::platform::page_columns;
using vantwin::platform::page_rows;
using vantwin::platform::SgrPiece;
using Look = OrderedEncoder::Look;
using State = OrderedEncoder::State;

// Counts the bytes for each frame by searching many orders of writing at once, without producing
// the bytes themselves. update prices the frame from the screen as it stands and after a clear to
// each possible blank, calling path for each, then adds what the cursor and the synchronized
// update take. path carries terminal states forward cell by cell, with pen, move and glyph pricing
// the steps; pen and glyph also change the state they are given. The cheapest end state and the
// frame's looks are where the next call starts, so frames must come in order.
constexpr std::size_t none = std::numeric_limits<std::size_t>::max() / 4;
constexpr std::uint8_t own_attr = 0xFF;  // the terminal's own blank
constexpr int own_colour = 16;
constexpr std::size_t kept = 64;        // states kept at each cell
constexpr std::size_t sync_threshold = 256;

bool is_blank(Look l) { return l.ch == 32; }
int fg_of(Look l) { return l.attr & 15; }
int bg_of(Look l) { return l.attr == own_attr ? own_colour : (l.attr >> 4) & 7; }
bool blink_of(Look l) { return l.attr != own_attr && (l.attr >> 7) != 0; }

// The bytes of one pen change, merged as the presenter merges them.
class SgrLength {
 public:
  void add(const SgrPiece& piece) {
    if (piece.raw.empty()) return;
    // What is pending is counted first, so the pieces keep their order around one that can't
    // merge.
    if (!piece.mergeable) {
      flush();
      bytes_ += piece.raw.size();
      return;
    }
    // A truecolour piece isn't merged behind a reset; it starts a sequence of its own.
    if (piece.truecolour && after_reset_) flush();
    pieces_[count_++] = &piece;
    after_reset_ = after_reset_ || piece.params == "0";
    if (count_ == pieces_.size()) flush();
  }
  std::size_t bytes() {
    flush();
    return bytes_;
  }

 private:
  void flush() {
    if (count_ == 1) bytes_ += pieces_[0]->raw.size();
    if (count_ > 1) {
      // The 3 bytes are ESC, [ and m, and the rest of the sum is the semicolons between params.
      // Params 1, 34 and 42 make 3 + 2 + 5 = 10.
      bytes_ += 3 + (count_ - 1);
      for (std::size_t i = 0; i < count_; ++i) bytes_ += pieces_[i]->other.size() + pieces_[i]->params.size();
    }
    count_ = 0;
    after_reset_ = false;
  }
  std::array<const SgrPiece*, 5> pieces_{};
  std::size_t count_ = 0, bytes_ = 0;
  bool after_reset_ = false;
};

std::size_t relative(const vantwin::platform::Expanded& by_count, const std::string& one, int n) {
  // A missing form costs none, so the minimum is none if the terminal has neither. One-cell moves
  // are repeated at most 4 times.
  const std::size_t counted = by_count.empty() ? none : by_count[static_cast<std::size_t>(n)].size();
  const std::size_t repeated = one.empty() || n > 4 ? none : one.size() * static_cast<std::size_t>(n);
  return std::min(counted, repeated);
}

std::size_t cost_of(const std::string& s) { return s.empty() ? none : s.size(); }

std::size_t at(int r, int c) { return static_cast<std::size_t>(r * page_columns + c); }

}  // namespace

// As the presenter's pen: blanks need their background only; blink and
// bold end only by the reset, which takes the colours with it.
std::size_t OrderedEncoder::pen(State& st, Look look, bool settle) const {
  const auto& caps = caps_;
  const bool blank = is_blank(look);
  const bool bold_allowed = caps.limits.bold_lines || !caps.glyphs[look.ch].line;
  const bool bright = !blank && caps.bold_for_bright() && fg_of(look) >= 8 && !caps.bold.raw.empty() && bold_allowed;
  const bool blinking = !blank && blink_of(look) && !caps.blink.raw.empty();
  const int bg = bg_of(look);
  // A blank leaves blink and bold on unless settle asks for them to end, as update does before a
  // clear. The terminal's own background has no entry among the background pieces, so the reset is
  // the way back to it.
  const bool reset = ((!blank || settle) && ((st.blink != 0 && !blinking) || (st.bold != 0 && !bright))) ||
                     (bg == own_colour && st.bg != own_colour);
  SgrLength sgr;
  if (reset && !caps.sgr0.raw.empty()) {
    sgr.add(st.reset_sent ? caps.sgr0_again : caps.sgr0);
    // The first reset may carry bytes that touch the character set, so the set becomes unknown
    // (-1); later resets are priced by sgr0_again.
    if (!st.reset_sent && !caps.sgr0.other.empty()) st.alternate = -1;
    st.reset_sent = true;
    st.fg = st.bg = own_colour;
    st.blink = st.bold = 0;
  }
  if (blinking && st.blink != 1) sgr.add(caps.blink), st.blink = 1;
  if (bright && st.bold != 1) sgr.add(caps.bold), st.bold = 1;
  if (caps.colours()) {
    if (!blank && st.fg != fg_of(look)) {
      sgr.add(caps.foreground[static_cast<std::size_t>(fg_of(look))]);
      st.fg = static_cast<std::int8_t>(fg_of(look));
    }
    if (bg != own_colour && st.bg != bg) {
      sgr.add(caps.background[static_cast<std::size_t>(bg)]);
      st.bg = static_cast<std::int8_t>(bg);
    }
  }
  return sgr.bytes();
}

// The cheapest move to (r, c): addressing, or a vertical and a horizontal step.
std::size_t OrderedEncoder::move(const State& st, int r, int c) const {
  if (st.row == r && st.col == c) return 0;
  const auto& t = caps_;
  std::size_t best = r == 0 && c == 0 && !t.home.empty() ? std::min(t.home.size(), t.cup[0].size()) : t.cup[at(r, c)].size();
  // Without a known row a vertical step has no start, so addressing or home is all that is left.
  if (st.row < 0) return best;
  std::size_t vertical = 0;
  if (st.row != r) {
    vertical = t.vpa.empty() ? none : t.vpa[static_cast<std::size_t>(r)].size();
    if (r > st.row) vertical = std::min(vertical, relative(t.cud, t.cud1, r - st.row));
    if (r < st.row) vertical = std::min(vertical, relative(t.cuu, t.cuu1, st.row - r));
    if (r + 1 == st.row) vertical = std::min(vertical, cost_of(t.ri));
  }
  std::size_t horizontal = 0;
  if (st.col != c) {
    // An unknown column still allows a carriage return or column addressing; the relative moves
    // below need to know where they start.
    horizontal = c == 0 ? cost_of(t.cr) : none;
    if (!t.hpa.empty()) horizontal = std::min(horizontal, t.hpa[static_cast<std::size_t>(c)].size());
    if (c > 0 && !t.cr.empty()) horizontal = std::min(horizontal, t.cr.size() + relative(t.cuf, t.cuf1, c));
    if (st.col >= 0 && c > st.col) horizontal = std::min(horizontal, relative(t.cuf, t.cuf1, c - st.col));
    if (st.col >= 0 && c < st.col) horizontal = std::min(horizontal, relative(t.cub, t.cub1, st.col - c));
  }
  return std::min(best, vertical + horizontal);
}

// One glyph at (r, c), the cursor standing there.
std::size_t OrderedEncoder::glyph(State& st, int r, int c, Look look) const {
  const auto& g = caps_.glyphs[look.ch];
  std::size_t bytes = pen(st, look, false);
  // An unknown set (-1) matches neither 0 nor 1, so the switch is paid for.
  if (caps_.glyphs.uses_alternate() && st.alternate != (g.alternate ? 1 : 0)) {
    bytes += (g.alternate ? caps_.glyphs.smacs() : caps_.glyphs.rmacs()).size();
    st.alternate = g.alternate ? 1 : 0;
  }
  bytes += g.size;
  st.row = static_cast<std::int16_t>(r);
  st.col = static_cast<std::int16_t>(c + 1 >= page_columns ? -1 : c + 1);
  return bytes;
}

std::uint64_t OrderedEncoder::update(const vantwin::platform::Page& next) {
  Looks looks;
  for (std::size_t i = 0; i < page_cells; ++i) {
    const std::uint8_t ch = next.cells[2 * i], attr = next.cells[2 * i + 1];
    looks[i] = ch == 0 || ch == 32 ? Look{32, static_cast<std::uint8_t>(attr & 0x70)} : Look{ch, attr};
  }
  std::uint64_t body = none;
  State end;
  // Prices one way of starting over. The pen is settled before the clear because the cleared cells
  // take its background, and the path then begins at the top left of a screen full of that blank.
  // body and end change only if the total is lower, so on a tie the earlier choice stays.
  auto clear_first = [&](Look blank) {
    State st = known_ ? state_ : State{};
    std::size_t bytes = pen(st, blank, true);
    const std::size_t home = std::min(cost_of(caps_.home), caps_.cup.empty() ? none : caps_.cup[0].size());
    bytes += std::min(cost_of(caps_.clear), home + cost_of(caps_.ed));
    st.row = st.col = 0;
    Looks cleared;
    cleared.fill(blank);
    State after;
    const std::uint64_t total = bytes + path(looks, cleared, st, after);
    if (total < body) body = total, end = after;
  };
  if (known_) {
    State after;
    body = path(looks, shown_, state_, after);
    end = after;
    // Coloured blanks are tried only with bce, where a clear takes the pen's background. The clear
    // to the terminal's own colours is tried in either case, and it is the one choice on the first
    // frame.
    if (caps_.bce)
      for (int bg = 0; bg < 8; ++bg) clear_first(Look{32, static_cast<std::uint8_t>(bg << 4)});
  }
  clear_first(Look{32, own_attr});
  // The cursor placed and shown or hidden as the presenter does, and the
  // synchronized update around a long one.
  std::uint64_t bytes = body;
  if (next.cursor_visible) bytes += move(end, next.cursor_row - 1, next.cursor_column - 1);
  const bool was_shown = cursor_shown_ != false;
  const std::string& show = next.cursor_visible ? caps_.cnorm : caps_.civis;
  if (cursor_shown_ != next.cursor_visible && !show.empty()) bytes += show.size();
  // Only the body is held against the threshold, without the cursor's bytes: 256 goes out plain,
  // 257 is wrapped.
  if (body > sync_threshold && !caps_.sync_begin.empty()) {
    bytes += caps_.sync_begin.size() + caps_.sync_end.size();
    if (was_shown && next.cursor_visible) bytes += caps_.civis.size();
  }
  if (!show.empty()) cursor_shown_ = next.cursor_visible;
  // The line-drawing set is enabled once, with the first frame.
  if (!known_ && caps_.glyphs.uses_alternate()) bytes += caps_.glyphs.enacs().size();
  if (next.cursor_visible) end.row = static_cast<std::int16_t>(next.cursor_row - 1), end.col = static_cast<std::int16_t>(next.cursor_column - 1);
  state_ = end;
  shown_ = looks;
  known_ = true;
  return bytes;
}

// The shortest path through the cells in reading order: at each cell the
// cheapest states that have it and all before it done.
std::uint64_t OrderedEncoder::path(const Looks& next, const Looks& shown, State start, State& end) const {
  struct Node {
    State st;
    std::uint64_t cost;
  };
  // Kept between calls to reuse its memory, so calls to path must not overlap. Entry i holds the
  // states that have cells 0 to i - 1 done, and the extra last entry holds those that have
  // finished the page.
  static std::vector<std::vector<Node>> at_cell(page_cells + 1);
  for (auto& nodes : at_cell) nodes.clear();
  auto offer = [&](std::size_t i, const State& st, std::uint64_t cost) {
    auto& nodes = at_cell[i];
    // Equal states have the same future, so just the cheaper cost is kept.
    for (Node& n : nodes)
      if (n.st == st) {
        n.cost = std::min(n.cost, cost);
        return;
      }
    nodes.push_back({st, cost});
  };
  offer(0, start, 0);
  const bool repeats = caps_.can_repeat();
  for (std::size_t i = 0; i < page_cells; ++i) {
    // Each offer below goes to a later cell, so this list is complete when it is reached and the
    // reference stays valid while the loop reads it.
    auto& nodes = at_cell[i];
    if (nodes.empty()) continue;
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.cost < b.cost; });
    // Cutting the list bounds the work, but a state dropped here might have been cheaper later:
    // the result is the best among the states kept.
    if (nodes.size() > kept) nodes.resize(kept);
    const int r = static_cast<int>(i) / page_columns, c = static_cast<int>(i) % page_columns;
    const Look look = next[i];
    // The run of equal cells from here, and its last changed cell.
    int stop = c, last = -1;
    for (; stop < page_columns && next[at(r, stop)] == look; ++stop)
      if (next[at(r, stop)] != shown[at(r, stop)]) last = stop;
    const auto& g = caps_.glyphs[look.ch];
    for (const Node& n : nodes) {
      if (next[i] == shown[i]) offer(i + 1, n.st, n.cost);  // left as it is
      const std::uint64_t reach = move(n.st, r, c);
      State st = n.st;
      st.row = static_cast<std::int16_t>(r);
      st.col = static_cast<std::int16_t>(c);
      {
        State s = st;
        // A glyph is offered even where the cell is already right, so the search can rewrite a
        // short gap when that beats moving over it.
        const std::uint64_t bytes = glyph(s, r, c, look);
        offer(i + 1, s, n.cost + reach + bytes);
      }
      // With no changed cell after this one, a repeat or an erase would gain nothing; last is -1
      // if the run has none at all.
      if (last <= c) continue;
      // A repeat to the last changed cell of the run, and one to the run's end.
      if (repeats && !g.alternate && g.size == 1) {
        // Going on to the run's end rewrites cells that are right already, but leaves the cursor
        // further along. If both ends are the same, offer merges the two.
        for (int to : {last, stop - 1}) {
          int n_cells = to - c + 1;
          const bool short_of_last = to == page_columns - 1;
          // The last column is left to a glyph. From column 0 to 79, 79 cells are repeated, the
          // cursor stands at 79, and the glyph there leaves its column unknown.
          if (short_of_last) --n_cells;
          const auto parts = caps_.rep.parts(static_cast<std::size_t>(std::max(n_cells, 0)));
          if (n_cells < 2 || !parts.usable) continue;
          State s = st;
          std::uint64_t bytes = pen(s, look, false);
          if (caps_.glyphs.uses_alternate() && s.alternate != 0) bytes += caps_.glyphs.rmacs().size(), s.alternate = 0;
          bytes += parts.before.size() + g.size + parts.after.size();
          s.col = static_cast<std::int16_t>(c + n_cells >= page_columns ? -1 : c + n_cells);
          if (short_of_last) bytes += glyph(s, r, to, look);
          offer(at(r, to) + 1, s, n.cost + reach + bytes);
        }
      }
      // An erase of the cells to the last changed one, or to the line's end.
      if (is_blank(look) && caps_.bce) {
        // The cursor stays at column c after either erase, so the state keeps that position though
        // the cells behind it are done. With c at 10 and the last change at 29, the entry for 20
        // cells is used.
        State s = st;
        const std::uint64_t pen_bytes = pen(s, look, false);
        if (!caps_.ech.empty())
          offer(at(r, last) + 1, s, n.cost + reach + pen_bytes + caps_.ech[static_cast<std::size_t>(last - c + 1)].size());
        if (!caps_.el.empty() && stop == page_columns)
          offer(at(r, page_columns - 1) + 1, s, n.cost + reach + pen_bytes + caps_.el.size());
      }
    }
  }
  // Each state kept at a cell offers at least a glyph to the next, so this list is not empty.
  const auto& done = at_cell[page_cells];
  const auto best = std::min_element(done.begin(), done.end(), [](const Node& a, const Node& b) { return a.cost < b.cost; });
  end = best->st;
  return best->cost;
}

}  // namespace bench
