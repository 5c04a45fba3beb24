// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <string_view>

namespace flow {

// The first item of a typed line: leading blanks (space, tab, line feed)
// skipped; a double-quoted item runs to the next double quote or the end,
// any other to the first comma or the end; the rest is dropped.
std::string first_item(std::string_view line);

}  // namespace flow
