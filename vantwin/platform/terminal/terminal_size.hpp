// SPDX-License-Identifier: MIT
#pragma once
// The terminal's size in cells, against the page it must show whole.
#include <vantwin/platform/page.hpp>

namespace vantwin::platform {

struct TerminalSize {
  int columns = page_columns;
  int rows = page_rows;
  bool fits_page() const { return columns >= page_columns && rows >= page_rows; }
  bool operator==(const TerminalSize&) const = default;
};

}  // namespace vantwin::platform
