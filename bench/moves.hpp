// SPDX-License-Identifier: MIT
#pragma once
// The cheapest cursor move on a terminal, for the references of make bench:
// addressing the cell (or home), or a vertical and a horizontal step
// (row and column addressing, relative moves by count or repeated, a
// carriage return, a reverse index). Priced and made by one function.
#include <cstddef>
#include <string>

#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace bench {

// From (row, col) to (r, c), 0-based; -1 where the cursor's row or column
// is unknown. The cost, and the bytes appended to `out` when it is given.
std::size_t cheapest_move(const vantwin::platform::TerminalCaps& caps, int row, int col, int r, int c,
                          std::string* out);

}  // namespace bench
