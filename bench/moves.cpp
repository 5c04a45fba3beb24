// SPDX-License-Identifier: MIT
#include "bench/moves.hpp"

#include <algorithm>
#include <limits>

namespace bench {
namespace {

using vantwin::platform::Expanded;
using vantwin::platform::page_columns;

// Finds the shortest cursor move by pricing candidates as Options and keeping the cheapest. Direct
// addressing competes with a vertical plus a horizontal step, each chosen by itself. Options point
// into the capability strings instead of copying them, so the same choice gives the length and, if
// wanted, the bytes. The value none marks a way the terminal lacks, and is small enough that two
// can be added without overflow.
constexpr std::size_t none = std::numeric_limits<std::size_t>::max() / 4;

// A candidate: its cost, and how to write it.
struct Option {
  std::size_t cost = none;
  const std::string* first = nullptr;
  const std::string* second = nullptr;
  int times = 1;  // `second` repeated
};

void consider(Option& best, const Option& o) {
  if (o.cost < best.cost) best = o;
}

// n cells by the counted move or its one-cell form repeated (4 at most).
Option relative(const Expanded& by_count, const std::string& one, int n, const std::string* before = nullptr) {
  // For 3 columns, a counted ESC[3C takes 4 bytes and three one-byte backspaces take 3. If neither
  // form exists, the cost stays none.
  const std::size_t lead = before == nullptr ? 0 : before->size();
  Option best;
  if (!by_count.empty()) consider(best, {lead + by_count[static_cast<std::size_t>(n)].size(), before, &by_count[static_cast<std::size_t>(n)]});
  if (!one.empty() && n <= 4) consider(best, {lead + one.size() * static_cast<std::size_t>(n), before, &one, n});
  return best;
}

void write(const Option& o, std::string& out) {
  if (o.first != nullptr) out += *o.first;
  if (o.second != nullptr)
    for (int i = 0; i < o.times; ++i) out += *o.second;
}

}  // namespace

std::size_t cheapest_move(const vantwin::platform::TerminalCaps& t, int row, int col, int r, int c, std::string* out) {
  if (row == r && col == c) return 0;
  Option address{t.cup[static_cast<std::size_t>(r * page_columns + c)].size(),
                 &t.cup[static_cast<std::size_t>(r * page_columns + c)]};
  if (r == 0 && c == 0 && !t.home.empty()) consider(address, {t.home.size(), &t.home});
  // A step of cost 0 without strings writes nothing, which suits an axis already in place.
  Option vertical{0}, horizontal{0};
  if (row >= 0 && row != r) {
    vertical = Option{};
    if (!t.vpa.empty()) consider(vertical, {t.vpa[static_cast<std::size_t>(r)].size(), &t.vpa[static_cast<std::size_t>(r)]});
    if (r > row) consider(vertical, relative(t.cud, t.cud1, r - row));
    if (r < row) consider(vertical, relative(t.cuu, t.cuu1, row - r));
    if (r + 1 == row && !t.ri.empty()) consider(vertical, {t.ri.size(), &t.ri});
  }
  if (col != c) {
    horizontal = Option{};
    if (c == 0 && !t.cr.empty()) consider(horizontal, {t.cr.size(), &t.cr});
    if (!t.hpa.empty()) consider(horizontal, {t.hpa[static_cast<std::size_t>(c)].size(), &t.hpa[static_cast<std::size_t>(c)]});
    // After a carriage return the column is known to be 0, so this works even from an unknown
    // column.
    if (c > 0 && !t.cr.empty()) consider(horizontal, relative(t.cuf, t.cuf1, c, &t.cr));
    if (col >= 0 && c > col) consider(horizontal, relative(t.cuf, t.cuf1, c - col));
    if (col >= 0 && c < col) consider(horizontal, relative(t.cub, t.cub1, col - c));
  }
  // With an unknown row the vertical step was left at 0, so steps can't be trusted to arrive.
  // Equal costs go to addressing.
  const bool by_steps = row >= 0 && vertical.cost + horizontal.cost < address.cost;
  if (out != nullptr) {
    if (by_steps) {
      write(vertical, *out);
      write(horizontal, *out);
    } else {
      write(address, *out);
    }
  }
  return by_steps ? vertical.cost + horizontal.cost : address.cost;
}

}  // namespace bench
