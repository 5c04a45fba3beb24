// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <string_view>

#include <vantwin/export.hpp>
#include <vantwin/platform/runtime/console.hpp>
#include <vantwin/platform/runtime/keys.hpp>

namespace vantwin::platform {

inline constexpr std::size_t max_line = 255;

// Prints `prompt` and "? " at the console's cursor, then collects one line
// of at most 255 characters, echoed in the console's colours with the cursor
// shown: Backspace and Left take back the last character, Esc all of them,
// Enter ends the line (not part of it) and a line end follows. The end of
// input before Enter is error 62.
VANTWIN_EXPORT std::string line_input(Console& console, KeySource& keys, std::string_view prompt);

}  // namespace vantwin::platform
