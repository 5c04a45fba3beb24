// SPDX-License-Identifier: MIT
#pragma once
// The text page every room of the platform shares: 80 columns by 25 rows of
// two-byte cells (character code, then attribute), as the adapter holds it.
#include <array>
#include <cstdint>

#include <vantwin/export.hpp>

namespace vantwin::platform {

inline constexpr int page_rows = 25;
inline constexpr int page_columns = 80;
inline constexpr int page_cells = page_rows * page_columns;
inline constexpr std::size_t page_bytes = 2 * page_cells;

// One page as the adapter holds it, with the console's cursor.
struct Page {
  std::array<std::uint8_t, page_bytes> cells{};  // character, attribute
  int cursor_row = 1;                            // 1-based
  int cursor_column = 1;
  bool cursor_visible = false;
};

}  // namespace vantwin::platform
