// SPDX-License-Identifier: MIT
#include <algorithm>
#include <limits>
#include <utility>

#include <vantwin/platform/terminal/encoder.hpp>

namespace vantwin::platform {
namespace {

using Look = Encoder::Look;

// ---- Looks and thresholds --------------------------------------------------

// Updates longer than this are wrapped in a synchronized update where the
// terminal has one; shorter ones go out in one write, drawn whole anyway.
constexpr std::size_t sync_threshold = 256;
// Fewer changed cells never pay for a clear and a repaint (and trying the
// ways of painting the whole page costs three paintings' time).
constexpr int big_change = 300;
// A counted move takes four bytes or more (CSI n C); more one-byte steps
// than this never come out shorter.
constexpr int most_single_steps = 4;

// The terminal's own blank: after a clear in its own colours, and where it
// keeps a screen of its own. No page cell looks like it (look_of gives a
// blank a background of 0-7 only).
constexpr Look terminal_blank{32, 0xFF};
// The terminal's own colour, beside the adapter's 0-15.
constexpr int own_colour = 16;

Look look_of(std::uint8_t ch, std::uint8_t attr) {
  if (ch == 0 || ch == 32) return {32, static_cast<std::uint8_t>(attr & 0x70)};
  return {ch, attr};
}

bool is_blank(Look l) { return l.ch == 32; }
int fg_of(Look l) { return l.attr & 15; }
int bg_of(Look l) { return l == terminal_blank ? own_colour : (l.attr >> 4) & 7; }
bool blink_of(Look l) { return (l.attr >> 7) != 0; }
std::size_t cell_index(int r, int c) { return static_cast<std::size_t>(r * page_columns + c); }

constexpr std::size_t impossible = std::numeric_limits<std::size_t>::max();

// ---- Moves -----------------------------------------------------------------

// n cells along an axis by the parameterized move, or by its one-cell form
// repeated; the cost, and the bytes when `out` is given.
std::size_t relative(const Expanded& by_count, const std::string& one, int n, std::string* out) {
  const std::size_t counted = by_count.empty() ? impossible : by_count[static_cast<std::size_t>(n)].size();
  const std::size_t repeated =
      one.empty() || n > most_single_steps ? impossible : one.size() * static_cast<std::size_t>(n);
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
  std::optional<int> from;  // where the cursor is on this axis, when known
  int to;
  bool forward() const { return from && to > *from; }
  bool back() const { return from && to < *from; }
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
      return s.forward() ? relative(t.cuf, t.cuf1, s.to - *s.from, o) : impossible;
    },
    [](const TerminalCaps& t, const Step& s, std::string* o) {
      return s.back() ? relative(t.cub, t.cub1, *s.from - s.to, o) : impossible;
    },
};

constexpr Move vertical_moves[] = {
    [](const TerminalCaps& t, const Step& s, std::string* o) {
      return t.vpa.empty() ? impossible : put(t.vpa[static_cast<std::size_t>(s.to)], o);
    },
    // Down by line feeds too: output processing is off, and the page never
    // reaches below the terminal's last row, so nothing scrolls.
    [](const TerminalCaps& t, const Step& s, std::string* o) {
      return s.forward() ? relative(t.cud, t.cud1, s.to - *s.from, o) : impossible;
    },
    [](const TerminalCaps& t, const Step& s, std::string* o) {
      return s.back() ? relative(t.cuu, t.cuu1, *s.from - s.to, o) : impossible;
    },
    // Up one row by a reverse index, often shorter: it scrolls only from
    // the top row, and a move up never starts there.
    [](const TerminalCaps& t, const Step& s, std::string* o) {
      return s.from && s.to + 1 == *s.from ? put(t.ri, o) : impossible;
    },
};

// The cheapest move that applies, and its cost; none (cost 0) when the
// cursor is there already.
template <std::size_t N>
std::pair<Move, std::size_t> cheapest(const Move (&moves)[N], const TerminalCaps& caps, const Step& step) {
  if (step.from == step.to) return {nullptr, 0};
  std::pair<Move, std::size_t> best{nullptr, impossible};
  for (Move m : moves)
    if (const std::size_t cost = m(caps, step, nullptr); cost < best.second) best = {m, cost};
  return best;
}

// A vertical and a horizontal step from a known row: the cheapest of each
// and what they cost together (`impossible` when either axis has none).
struct Steps {
  Step down, across;
  std::pair<Move, std::size_t> vertical, horizontal;
  std::size_t cost() const {
    return vertical.second == impossible || horizontal.second == impossible ? impossible
                                                                            : vertical.second + horizontal.second;
  }
  void emit(const TerminalCaps& caps, std::string& out) const {
    if (vertical.first != nullptr) vertical.first(caps, down, &out);
    if (horizontal.first != nullptr) horizontal.first(caps, across, &out);
  }
};

Steps steps_to(const TerminalCaps& caps, std::optional<int> row, std::optional<int> col, int r, int c) {
  Steps steps{{row, r}, {col, c}, {nullptr, impossible}, {nullptr, impossible}};
  if (!row) return steps;
  steps.vertical = cheapest(vertical_moves, caps, steps.down);
  steps.horizontal = cheapest(horizontal_moves, caps, steps.across);
  return steps;
}

// ---- Attributes ------------------------------------------------------------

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
    // Never merged with the reset: mlterm 3.9 drops the background of
    // 0;38;2;...;48;2;...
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

// ---- The ways of writing a run ---------------------------------------------

// The move to the next change after a run's cells from where a way of
// writing them leaves the cursor. The search for the next change is made
// once for each place a way covers to (the run's end, the line's), so that
// pricing a run, or what is left of it, costs no search again.
class Encoder::Moves {
 public:
  Moves(const Encoder& e, int r, const Looks& next) : e_(e), r_(r), next_(next) {}
  // With the cells to column `covered` of the row written and the cursor at `col`.
  std::size_t after(int covered, int col) {
    for (const Priced& p : priced_)
      if (p.covered == covered && p.col == col) return p.cost;
    const auto [r2, c2] = next_change_after(covered);
    std::size_t cost = 0;
    if (r2 < page_rows) {
      State st = e_.screen_.st;
      st.row = r_;
      e_.advance_to(st, col);
      cost = e_.move_cost(st, r2, c2);
    }
    priced_[priced_count_++ % priced_.size()] = {covered, col, cost};
    return cost;
  }

 private:
  std::pair<int, int> next_change_after(int covered) {
    for (const Found& f : found_)
      if (f.covered == covered) return f.at;
    const Found found{covered, e_.next_change_after(r_, covered + 1, next_)};
    found_[found_count_++ % found_.size()] = found;
    return found.at;
  }
  struct Found {
    int covered = -1;
    std::pair<int, int> at;
  };
  struct Priced {
    int covered = -1, col = -1;
    std::size_t cost = 0;
  };
  const Encoder& e_;
  int r_;
  const Looks& next_;
  std::array<Found, 2> found_{};
  std::array<Priced, 4> priced_{};
  std::size_t found_count_ = 0, priced_count_ = 0;
};

// In the order ties go: plain glyphs, then erasing to the line's end,
// erasing cells, repeating. Erases leave the cursor where the run starts,
// the others after it.
const Encoder::Way Encoder::run_ways[] = {
    // Each changed cell reached and written (the unchanged ones between
    // rewritten where that is shorter than a move), until another way is
    // cheaper for the rest of the run: one cell at a time.
    {"glyphs", [](const TerminalCaps&) { return true; }, [](const Encoder&, const Run&) { return true; },
     [](const Encoder& e, const Run& run, State& st, std::string& out) {
       e.glyph(st, run.r, run.c, run.look, out);
       return run.c + 1;
     },
     true},
    {"erase to the end of the line", [](const TerminalCaps& caps) { return !caps.el.empty(); },
     [](const Encoder& e, const Run& run) {
       return e.erases_as(run.look) && e.size_.columns == page_columns && run.stop == page_columns;
     },
     [](const Encoder& e, const Run& run, State& st, std::string& out) {
       e.pen_for(st, run.look, out);
       out += e.caps_->el;
       return page_columns;
     }},
    {"erase cells", [](const TerminalCaps& caps) { return !caps.ech.empty(); },
     [](const Encoder& e, const Run& run) { return e.erases_as(run.look); },
     [](const Encoder& e, const Run& run, State& st, std::string& out) {
       e.pen_for(st, run.look, out);
       out += e.caps_->ech[run.count()];
       return run.end + 1;
     }},
    // A glyph of one byte, repeated; the run's last cell as a glyph of its
    // own where the repeat would end on the terminal's last column.
    {"repeat", [](const TerminalCaps& caps) { return caps.can_repeat(); },
     [](const Encoder& e, const Run& run) {
       const Glyph& g = e.caps_->glyphs[run.look.ch];
       // Not after a glyph of several bytes: tmux 3.3a ignores that REP.
       const bool repeatable = !g.alternate && g.size == 1;
       const std::size_t n = e.repeated(run);
       return repeatable && n >= 2 && e.caps_->rep.parts(n).usable;
     },
     [](const Encoder& e, const Run& run, State& st, std::string& out) {
       const int n = static_cast<int>(e.repeated(run));
       const auto parts = e.caps_->rep.parts(static_cast<std::size_t>(n));
       e.pen_for(st, run.look, out);
       e.shift_to(st, false, out);
       out += parts.before;
       out += e.caps_->glyphs[run.look.ch].view();
       out += parts.after;
       st.row = run.r;
       e.advance_to(st, run.c + n);
       if (run.c + n <= run.end) e.glyph(st, run.r, run.end, run.look, out);
       return run.end + 1;
     }},
};

// How many of a run's cells a repeat covers: all, or all but the last where
// the cursor would be left on the terminal's last column (a terminal built
// on libvterm then waits to wrap, and the next glyph goes to the next row).
std::size_t Encoder::repeated(const Run& run) const {
  const bool short_of_last = run.end + 2 == size_.columns;
  return run.count() - (short_of_last ? 1 : 0);
}

// The cheapest way this terminal offers for `run`, the first on a tie:
// each written on a copy of the pen and cursor, and priced by its bytes,
// the rest of the run where it writes one cell, and the move on to the
// next change from where it leaves the cursor. The cheapest one's trial
// holds what it sends.
const Encoder::Way* Encoder::cheapest_way(const Run& run, Moves& moves, std::size_t* price_out) {
  const Way* best = nullptr;
  std::size_t best_price = impossible;
  for (std::size_t i = 0; i < ways_.size() && ways_[i] != nullptr; ++i) {
    const Way& way = *ways_[i];
    if (!way.applies(*this, run)) continue;
    Trial& trial = trials_[i];
    trial.st = screen_.st;
    trial.bytes.clear();
    trial.after = way.write(*this, run, trial.st, trial.bytes);
    std::size_t price = trial.bytes.size();
    if (way.cell_by_cell) {
      price += (run.count() - 1) * caps_->glyphs[run.look.ch].size + moves.after(run.end, run.end + 1);
    } else {
      price += moves.after(trial.after - 1, trial.st.col.value_or(page_columns));
    }
    if (best == nullptr || price < best_price) {
      best = &way;
      best_price = price;
    }
  }
  if (price_out != nullptr) *price_out = best_price;
  return best;
}

// Whether a way but plain glyphs applies to `run` (and so, perhaps, to
// what is left of it).
bool Encoder::another_way_applies(const Run& run) const {
  for (const Way* way : ways_)
    if (way != nullptr && way != run_ways && way->applies(*this, run)) return true;
  return false;
}

// ---- The encoder -----------------------------------------------------------

Encoder::Encoder(CapsSnapshot caps, TerminalSize size) : caps_(std::move(caps)), size_(size) { offer_ways(); }

void Encoder::redescribe(CapsSnapshot caps) {
  caps_ = std::move(caps);
  offer_ways();
}

// The ways the capabilities offer, and what changing colours takes.
void Encoder::offer_ways() {
  pen_floor_ = pen_floor(*caps_);
  ways_.fill(nullptr);
  std::size_t n = 0;
  for (const Way& way : run_ways)
    if (way.offered(*caps_)) ways_[n++] = &way;
}

std::vector<Encoder::WayOffered> Encoder::ways_for(const TerminalCaps& caps) {
  std::vector<WayOffered> ways;
  for (const Way& way : run_ways) ways.push_back({way.name, way.offered(caps)});
  return ways;
}

void Encoder::resize(TerminalSize size) {
  size_ = size;
  invalidate();
}

void Encoder::invalidate() {
  screen_.known = false;
  screen_.st = State{};
  cursor_shown_.reset();
}

void Encoder::keep_shown() {
  kept_.set();
  screen_.shown.fill(terminal_blank);
  screen_.known = true;
}

void Encoder::shown(const Page& page) {
  kept_.reset();
  for (std::size_t i = 0; i < page_cells; ++i) screen_.shown[i] = look_of(page.cells[2 * i], page.cells[2 * i + 1]);
  screen_.known = true;
  // The hand-over left the cursor shown where the page has it; the pen is
  // the last module's, left unknown here.
  screen_.st = State{};
  screen_.st.row = page.cursor_row - 1;
  screen_.st.col = page.cursor_column - 1;
  cursor_shown_ = page.cursor_visible;
}

void Encoder::written(const Cells& cells) { kept_ &= ~cells; }

void Encoder::update(const Page& next, std::string& out) {
  cells_.clear();
  const bool was_shown = cursor_shown_ != false;
  if (!screen_.known && caps_->glyphs.uses_alternate()) cells_ += caps_->glyphs.enacs();
  body(next, cells_);
  if (cells_.size() > sync_threshold && !caps_->sync_begin.empty()) {
    out += caps_->sync_begin;
    if (was_shown) show_cursor(false, out);
    out += cells_;
    place_cursor(next, out);
    out += caps_->sync_end;
  } else {
    out += cells_;
    place_cursor(next, out);
  }
}

void Encoder::leave(std::uint8_t console_attribute, int row, int column, std::string& out) {
  pen_for(screen_.st, Look{'x', console_attribute}, out);  // a glyph look: fg, bg and blink all count
  shift_to(screen_.st, false, out);
  move_to(screen_.st, row - 1, column - 1, out);
  show_cursor(true, out);
}

void Encoder::reset_attributes(std::string& out) {
  out += attributes_reset(*caps_);
  screen_.st.fg = screen_.st.bg = own_colour;
  screen_.st.blink = screen_.st.bold = false;
  screen_.st.alternate = false;
  screen_.st.reset_sent = true;
}

void Encoder::notice(std::string_view text, std::string& out) {
  clear_to(terminal_blank, out);
  shift_to(screen_.st, false, out);
  out += text;
  advance_to(screen_.st, *screen_.st.col + static_cast<int>(text.size()));
  screen_.known = false;
}

bool Encoder::fills_terminal() const { return size_.columns == page_columns && size_.rows == page_rows; }

bool Encoder::can_clear() const { return !caps_->clear.empty() || (!caps_->ed.empty() && !caps_->cup.empty()); }

void Encoder::body(const Page& next, std::string& out) {
  Looks looks;
  int changed = 0;
  for (std::size_t i = 0; i < page_cells; ++i) looks[i] = look_of(next.cells[2 * i], next.cells[2 * i + 1]);
  // A kept cell shows the terminal's own screen, or its blank once cleared.
  if (kept_.any())
    for (std::size_t i = 0; i < page_cells; ++i)
      if (kept_[i]) looks[i] = terminal_blank;
  for (std::size_t i = 0; i < page_cells; ++i) changed += !screen_.known || screen_.shown[i] != looks[i] ? 1 : 0;
  // A clear to a background only where erasing keeps it and covers just
  // our page, and never over a kept screen; one in the terminal's own
  // colours wherever it can.
  const bool background_clear = fills_terminal() && caps_->bce && can_clear();
  if (!screen_.known) {
    // What the terminal showed is unknown. Beyond the page it must show its
    // own colours and nothing else, so a larger terminal is cleared in them.
    const bool can_draw_over = fills_terminal() || !can_clear();
    paint_cheapest(looks, can_draw_over, can_clear(), background_clear, out);
  } else if (changed > big_change) {
    paint_cheapest(looks, true, false, background_clear && kept_.none(), out);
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

  const Screen start = screen_;
  Screen chosen = start;
  bool have = false;
  // The ways in the order of their floors, the first on a tie; a way whose
  // floor, or then its closer floor, is no shorter than the best painting
  // so far is not painted.
  struct Candidate {
    const Look* clear;
    std::size_t floor;
  };
  std::array<Candidate, 3> candidates{};
  std::size_t n = 0;
  // A clear to a background no blank of the page has leaves every cell to
  // be written again: it cannot beat painting over.
  const std::pair<bool, const Look*> ways[] = {
      {own_clear, &terminal_blank}, {over, nullptr}, {background_clear && count[bg] > 0, &commonest}};
  for (const auto& [allowed, clear] : ways)
    if (allowed) candidates[n++] = {clear, painting_floor(next, clear)};
  // In place (a stable sort would take a buffer from the heap).
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t j = i; j > 0 && candidates[j].floor < candidates[j - 1].floor; --j)
      std::swap(candidates[j], candidates[j - 1]);
  for (std::size_t i = 0; i < n; ++i) {
    const Candidate& way = candidates[i];
    screen_ = start;
    if (have && (way.floor >= best_.size() || closer_floor(next, way.clear) >= best_.size())) continue;
    trial_.clear();
    if (way.clear != nullptr) clear_to(*way.clear, trial_);
    for (int r = 0; r < page_rows; ++r) row(r, next, trial_);
    screen_.known = true;
    if (!have || trial_.size() < best_.size()) {
      best_ = trial_;  // into its own buffer, warm after the first full paint
      chosen = screen_;
      have = true;
    }
  }
  screen_ = chosen;
  out += best_;
}

// Fewer bytes than painting `next` can take over what the terminal shows,
// or after a clear to `clear`: each run of equal cells to be written costs
// a glyph's bytes at least (a byte where it is blank), as no way writes
// the cells of two runs at once; and where its colours differ from those
// last written (rows are painted in reading order), the shortest string
// that changes them.
std::size_t Encoder::painting_floor(const Looks& next, const Look* clear) const {
  const PenFloor& pen = pen_floor_;
  std::size_t floor = 0;
  std::optional<int> fg, bg;
  for (int r = 0; r < page_rows; ++r) {
    const Look* before = nullptr;
    for (int c = 0; c < page_columns; ++c) {
      const Look& l = next[cell_index(r, c)];
      const bool written = clear != nullptr ? l != *clear : changed(r, c, next);
      if (written && (before == nullptr || *before != l)) {
        floor += is_blank(l) ? std::size_t{1} : static_cast<std::size_t>(caps_->glyphs[l.ch].size);
        const bool new_fg = !is_blank(l) && fg && *fg != fg_of(l), new_bg = bg && *bg != bg_of(l);
        floor += new_fg && new_bg ? pen.both : new_fg ? pen.fg : new_bg ? pen.bg : 0;
        if (!is_blank(l)) fg = fg_of(l);
        bg = bg_of(l);
      }
      before = written ? &l : nullptr;
    }
  }
  return floor;
}

// A closer floor, for a way that must beat a painting already made: the
// clear, the colour changes as the painting makes them from run to run (a
// cell rewritten between only adds to them), a glyph for each run, and a
// byte for each row moved to and each gap crossed.
std::size_t Encoder::closer_floor(const Looks& next, const Look* clear) {
  const Screen start = screen_;
  pen_scratch_.clear();
  if (clear != nullptr) clear_to(*clear, pen_scratch_);
  std::size_t floor = pen_scratch_.size();
  State st = screen_.st;
  bool rows = false;
  for (int r = 0; r < page_rows; ++r) {
    const Look* before = nullptr;
    bool written_here = false;
    for (int c = 0; c < page_columns; ++c) {
      const Look& l = next[cell_index(r, c)];
      const bool written = changed(r, c, next);
      if (written && (before == nullptr || *before != l)) {
        if (written_here ? before == nullptr : rows) ++floor;
        written_here = true;
        pen_scratch_.clear();
        pen_for(st, l, pen_scratch_);
        floor += pen_scratch_.size() + (is_blank(l) ? 1 : static_cast<std::size_t>(caps_->glyphs[l.ch].size));
      }
      before = written ? &l : nullptr;
    }
    rows = rows || written_here;
  }
  screen_ = start;
  return floor;
}

// The shortest strings that change the colours, for painting_floor().
Encoder::PenFloor Encoder::pen_floor(const TerminalCaps& caps) {
  if (!caps.colours()) return {};
  auto shortest = [](const auto& pieces, std::size_t& raw, std::size_t& params) {
    for (const SgrPiece& p : pieces) {
      raw = std::min(raw, p.raw.size());
      params = std::min(params, p.mergeable ? p.params.size() : p.raw.size());
    }
  };
  std::size_t fg = impossible, bg = caps.sgr0.raw.empty() ? impossible : caps.sgr0.raw.size(), fgp = impossible,
              bgp = impossible;
  shortest(caps.foreground, fg, fgp);
  shortest(caps.background, bg, bgp);
  bgp = std::min(bgp, bg);
  if (fg == impossible || bg == impossible) return {};
  return {fg, bg, std::min(fg + bg, 4 + fgp + bgp)};
}

// Clears the whole terminal to `blank`: its own colours, or a background
// where erasing keeps it. The clear leaves the cursor at the top left.
void Encoder::clear_to(Look blank, std::string& out) {
  pen_for(screen_.st, blank, out, true);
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
  screen_.st.row = screen_.st.col = 0;
  screen_.shown.fill(blank);
  screen_.known = true;
}

// ---- Rows and runs ---------------------------------------------------------

// One row: each changed cell is reached, then written with as much of the
// run of equal cells that starts there as is worth taking along.
void Encoder::row(int r, const Looks& next, std::string& out) {
  const auto first = next.begin() + r * page_columns;
  if (screen_.known && std::equal(first, first + page_columns, screen_.shown.begin() + r * page_columns)) return;
  for (int c = next_change(r, 0, next); c < page_columns; c = next_change(r, c, next)) {
    c = run_start(r, c, next);
    reach(r, c, next, out);
    c = write_run(r, c, next, out);
  }
}

bool Encoder::changed(int r, int c, const Looks& next) const {
  const auto i = cell_index(r, c);
  return !screen_.known || screen_.shown[i] != next[i];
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

// How the cursor gets to a cell: by addressing it, or by a vertical and a
// horizontal step where together they cost less. Pricing a move and making
// it take this one choice.
struct Encoder::Route {
  const std::string* address = nullptr;  // none: the cursor is there
  Steps steps;
  bool by_steps = false;
  std::size_t cost() const { return address == nullptr ? 0 : by_steps ? steps.cost() : address->size(); }
  void emit(const TerminalCaps& caps, std::string& out) const {
    if (address == nullptr) return;
    if (by_steps) {
      steps.emit(caps, out);
    } else {
      out += *address;
    }
  }
};

// A cursor off the page goes to its edge.
Encoder::Route Encoder::route(const State& st, int r, int c) const {
  r = std::clamp(r, 0, page_rows - 1);
  c = std::clamp(c, 0, page_columns - 1);
  if (st.row == r && st.col == c) return {};
  Route route{&address(r, c), steps_to(*caps_, st.row, st.col, r, c)};
  route.by_steps = route.steps.cost() < route.address->size();
  return route;
}

std::size_t Encoder::move_cost(const State& st, int r, int c) const { return route(st, r, c).cost(); }

void Encoder::mark(int r, int from, int to, const Looks& next) {
  for (int c = from; c <= to; ++c) screen_.shown[cell_index(r, c)] = next[cell_index(r, c)];
}

// Reaches column c by a move, or by rewriting the unchanged cells between
// (as `cells` has them) when that is no longer: each costs a byte at least.
void Encoder::reach(int r, int c, const Looks& cells, std::string& out) {
  State& st = screen_.st;
  const std::size_t move = move_cost(st, r, c);
  if (move == 0) return;
  if (st.row == r && st.col && *st.col < c && static_cast<std::size_t>(c - *st.col) <= move) {
    State rewritten = st;
    gap_.clear();
    for (int g = *st.col; g < c; ++g) glyph(rewritten, r, g, cells[cell_index(r, g)], gap_);
    if (gap_.size() <= move) {
      st = rewritten;
      out += gap_;
      return;
    }
  }
  move_to(st, r, c, out);
}

// The run that starts at column c: as far as the cells look alike, the
// changed ones among them to be written.
Encoder::Run Encoder::run_at(int r, int c, const Looks& next) const {
  Run run{r, c, c, c + 1, next[cell_index(r, c)]};
  for (; run.stop < page_columns && next[cell_index(r, run.stop)] == run.look; ++run.stop)
    if (changed(r, run.stop, next)) run.end = run.stop;
  return run;
}

// Where the run at column c is best begun: there, or where the cursor
// stands along the row (after a vertical step alone) when the cells
// between look like the run's, so that a repeat or an erase covers them
// too for no move along the row.
int Encoder::run_start(int r, int c, const Looks& next) {
  const State st = screen_.st;
  if (!st.row || !st.col || *st.col >= c || ways_[1] == nullptr) return c;
  const int b = *st.col;
  const Look look = next[cell_index(r, c)];
  for (int g = b; g < c; ++g)
    if (next[cell_index(r, g)] != look) return c;
  // Each priced with the cursor where the run begins.
  Moves moves(*this, r, next);
  auto priced_from = [&](int at) {
    std::size_t price = 0;
    screen_.st.row = r;
    screen_.st.col = at;
    cheapest_way(run_at(r, at, next), moves, &price);
    screen_.st = st;
    return move_cost(st, r, at) + price;
  };
  return priced_from(b) < priced_from(c) ? b : c;
}

// Whether erasing with the pen set for `blank` leaves cells that look like
// it: with the background where the terminal erases in it, and always in
// the terminal's own colours.
bool Encoder::erases_as(Look blank) const { return is_blank(blank) && (caps_->bce || blank == terminal_blank); }

// Writes the cell at column c, and the cells after it that look the same
// where a way of writing them together is cheaper; returns the column after.
// A single cell is one glyph, shorter than any erase or repeat, and so is
// every cell of a run no other way applies to.
int Encoder::write_run(int r, int c, const Looks& next, std::string& out) {
  Run run = run_at(r, c, next);
  Moves moves(*this, r, next);
  const bool others = run.count() > 2 && another_way_applies(run);
  for (bool first = true;; first = false) {
    int after = run.c + 1;
    const bool priced = first ? run.count() > 1 : others && run.c < run.end;
    if (const Way* way = priced ? cheapest_way(run, moves) : run_ways; way != run_ways) {
      const Trial& trial = trials_[static_cast<std::size_t>(std::find(ways_.begin(), ways_.end(), way) - ways_.begin())];
      out += trial.bytes;
      screen_.st = trial.st;
      mark(r, run.c, trial.after - 1, next);
      return trial.after;
    } else if (priced) {
      out += trials_[0].bytes;
      screen_.st = trials_[0].st;
    } else {
      glyph(screen_.st, r, run.c, run.look, out);
    }
    mark(r, run.c, run.c, next);
    if (after > run.end) return after;
    run.c = next_change(r, after, next);
    reach(r, run.c, next, out);
  }
}

// ---- Glyphs, pen and cursor ------------------------------------------------

void Encoder::glyph(State& st, int r, int c, Look look, std::string& out) const {
  const Glyph& g = caps_->glyphs[look.ch];
  pen_for(st, look, out);
  shift_to(st, g.alternate, out);
  out += g.view();
  st.row = r;
  advance_to(st, c + 1);
}

// Into or out of the line-drawing set, where this terminal's glyphs use it.
void Encoder::shift_to(State& st, bool alternate, std::string& out) const {
  if (!caps_->glyphs.uses_alternate() || st.alternate == alternate) return;
  out += alternate ? caps_->glyphs.smacs() : caps_->glyphs.rmacs();
  st.alternate = alternate;
}

// After writing up to column `col`. Past the last column the cursor waits to
// wrap, where it stands is up to the terminal, unless the terminal is wider.
void Encoder::advance_to(State& st, int col) const {
  st.col = col;
  if (col >= page_columns && size_.columns <= page_columns) st.col.reset();
}

// Cursor addressing for (r, c), or home where that is shorter.
const std::string& Encoder::address(int r, int c) const {
  if (r == 0 && c == 0 && !caps_->home.empty() && caps_->home.size() < caps_->cup[0].size()) return caps_->home;
  return caps_->cup[cell_index(r, c)];
}

void Encoder::move_to(State& st, int r, int c, std::string& out) const {
  route(st, r, c).emit(*caps_, out);
  st.row = std::clamp(r, 0, page_rows - 1);
  st.col = std::clamp(c, 0, page_columns - 1);
}

// The pen for `look`, from the pen the terminal holds. Blanks need only
// their background. Blink and bold can be turned off only by the reset,
// which takes the colours with it; `settle` resets a pen not known yet.
// Where bold stands for bright, lines are bold only where bold is
// brightness alone (the Linux console): elsewhere it fuses xterm's double
// lines (and widens them).
void Encoder::pen_for(State& st, Look look, std::string& out, bool settle) const {
  const TerminalCaps& caps = *caps_;
  const bool blank = is_blank(look);
  const bool bold_allowed = caps.limits.bold_lines || !caps.glyphs[look.ch].line;
  const bool bright = !blank && caps.bold_for_bright() && fg_of(look) >= 8 && !caps.bold.raw.empty() && bold_allowed;
  const bool blinking = !blank && blink_of(look) && !caps.blink.raw.empty();
  const int bg = bg_of(look);
  const bool reset = ((!blank || settle) && ((st.blink != false && !blinking) || (st.bold != false && !bright))) ||
                     (bg == own_colour && st.bg != own_colour);
  SgrBuilder sgr(out);
  if (reset && !caps.sgr0.raw.empty()) {
    sgr.add(st.reset_sent ? caps.sgr0_again : caps.sgr0);
    if (!st.reset_sent && !caps.sgr0.other.empty()) st.alternate.reset();  // it may select a character set
    st.reset_sent = true;
    st.fg = st.bg = own_colour;
    st.blink = st.bold = false;
  }
  if (blinking && st.blink != true) sgr.add(caps.blink), st.blink = true;
  if (bright && st.bold != true) sgr.add(caps.bold), st.bold = true;
  if (!caps.colours()) return;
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
  if (cursor_shown_ == shown || bytes.empty()) return;
  out += bytes;
  cursor_shown_ = shown;
}

// After the body the terminal shows the page: `screen_.shown` holds its cells.
void Encoder::place_cursor(const Page& next, std::string& out) {
  if (next.cursor_visible) reach(next.cursor_row - 1, next.cursor_column - 1, screen_.shown, out);
  show_cursor(next.cursor_visible, out);
}

}  // namespace vantwin::platform
