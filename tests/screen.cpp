// SPDX-License-Identifier: MIT
#include "tests/screen.hpp"

#include <cctype>
#include <optional>
#include <random>

#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/windows/windows.hpp>

namespace testing_support {

namespace {
// The test's own machine, made current until the next test's.
// The machine before the guard, so that the guard goes first at exit.
std::optional<vantwin::platform::Machine> machine;
std::optional<vantwin::platform::CurrentMachine> current;
}  // namespace

void fresh_machine() {
  // The guard goes before emplace destroys the machine it was made from, so a second call does not
  // leave it on a dead machine. On the first call it is empty and reset does nothing.
  current.reset();
  machine.emplace();
  current.emplace(*machine);
  vantwin::windows::discard_window_stack();
  vantwin::windows::create_window_stack();
}

std::time_t local_noon(int year, int month, int day) {
  // tm_year counts from 1900 and tm_mon from 0, so 1 March 1993 is stored as 93, 2, 1.
  std::tm noon{};
  noon.tm_year = year - 1900;
  noon.tm_mon = month - 1;
  noon.tm_mday = day;
  noon.tm_hour = 12;
  // -1 has mktime work out whether summer time applies on that day, so the hour stays 12 by the
  // local clock.
  noon.tm_isdst = -1;
  return std::mktime(&noon);
}

std::time_t march_1_1993() { return local_noon(1993, 3, 1); }

// Rows and columns count from 1, 80 cells a row, two bytes a cell: row 2, column 3 gives (80 + 2)
// * 2 = 164, its attribute at 165. The range is not checked.
static std::size_t offset(int row, int column) { return static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2); }

std::uint8_t char_at(int row, int column) { return vantwin::platform::adapter().visible_page()[offset(row, column)]; }
std::uint8_t attr_at(int row, int column) {
  return vantwin::platform::adapter().visible_page()[offset(row, column) + 1];
}

std::string screen_text(int row, int column, int height, int width) {
  std::string out;
  for (int r = row; r < row + height; ++r) {
    if (r > row) out += '\n';
    for (int c = column; c < column + width; ++c) out += vantwin::platform::cp437_utf8(char_at(r, c));
  }
  return out;
}

std::vector<std::uint8_t> page() {
  auto p = vantwin::platform::adapter().visible_page();
  return {p.begin(), p.end()};
}

std::string test_name(std::string_view text) {
  std::string name;
  // The cast keeps bytes above 127 from reaching isalnum as negative numbers, which it does not
  // accept.
  for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  return name;
}

void scramble_screen(unsigned seed) {
  std::mt19937 rng(seed);
  auto memory = vantwin::platform::adapter().segment(vantwin::platform::colour_segment);
  for (std::size_t i = 0; i < vantwin::platform::page_bytes; ++i) memory[i] = static_cast<std::uint8_t>(rng());
}

}  // namespace testing_support
