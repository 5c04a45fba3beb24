// SPDX-License-Identifier: MIT
#pragma once
// Test helpers: a clean machine, and screen regions shown as text.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Adapter, console and window stack back to their program-start state, the
// window stack created as the start-up creates it.
void fresh_machine();

std::uint8_t char_at(int row, int column);
std::uint8_t attr_at(int row, int column);

// Rows `row`..`row + height - 1`, columns `column`..`column + width - 1` of
// the visible page as code page 437 glyphs in UTF-8, one line per row.
std::string screen_text(int row, int column, int height, int width);

// The visible page's bytes, characters and attributes.
std::vector<std::uint8_t> page();

// Fills the whole first page with pseudo-random characters and attributes.
void scramble_screen(unsigned seed);

}  // namespace testing_support
