// SPDX-License-Identifier: MIT
#pragma once
// Test helpers: a clean machine, and screen regions shown as text.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>

namespace testing_support {

// A machine of the test's own, powered on and current until the next
// test's, with the window stack created as the start-up creates it.
void fresh_machine();

// Noon of a day (month 1-12), local time: what a clock for a fixed day says.
std::time_t local_noon(int year, int month, int day);
// Noon of 1 March 1993, local time: a clock for tests that show today.
std::time_t march_1_1993();

std::uint8_t char_at(int row, int column);
std::uint8_t attr_at(int row, int column);

// Rows `row`..`row + height - 1`, columns `column`..`column + width - 1` of
// the visible page as code page 437 glyphs in UTF-8, one line per row.
std::string screen_text(int row, int column, int height, int width);

// The visible page's bytes, characters and attributes.
std::vector<std::uint8_t> page();

// `text` as a test's name: letters and digits, every other character '_'.
std::string test_name(std::string_view text);

// Fills the whole first page with pseudo-random characters and attributes.
void scramble_screen(unsigned seed);

}  // namespace testing_support
