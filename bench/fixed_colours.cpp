// SPDX-License-Identifier: MIT
#include "bench/fixed_colours.hpp"

#include <array>
#include <string>

#include <vantwin/platform/terminal/palette.hpp>

namespace bench {
namespace {

// The RGB of fixed entry 16-255: the 6x6x6 cube, then the grey ramp.
std::array<int, 3> fixed_rgb(int entry) {
  // For example, entry 110 gives cube 94: 94 / 36 = 2 picks 135, 94 / 6 % 6 = 3 picks 175 and 94 %
  // 6 = 4 picks 215. Entries below 16 would index out of the table, so callers start at 16.
  constexpr int levels[] = {0, 95, 135, 175, 215, 255};
  if (entry >= 232) {
    // The ramp runs from 8 at entry 232 to 238 at entry 255.
    const int grey = 8 + 10 * (entry - 232);
    return {grey, grey, grey};
  }
  const int cube = entry - 16;
  return {levels[cube / 36], levels[cube / 6 % 6], levels[cube % 6]};
}

vantwin::platform::SgrPiece sgr(const std::string& params) {
  const std::string raw = "\x1b[" + params + "m";
  return {raw, "", raw, params, true, false};
}

}  // namespace

int nearest_fixed_entry(int colour) {
  const auto& adapter = vantwin::platform::adapter_rgb[static_cast<std::size_t>(colour)];
  const std::array<int, 3> want = {adapter.r, adapter.g, adapter.b};
  // A squared distance cannot be negative, so -1 marks that nothing has been compared yet and
  // entry 16 is taken first.
  int best = 16, best_distance = -1;
  for (int entry = 16; entry < 256; ++entry) {
    const auto rgb = fixed_rgb(entry);
    int distance = 0;
    for (std::size_t i = 0; i < 3; ++i) distance += (rgb[i] - want[i]) * (rgb[i] - want[i]);
    // The strict comparison keeps the lowest entry on a tie.
    if (best_distance < 0 || distance < best_distance) best = entry, best_distance = distance;
  }
  return best;
}

void use_fixed_256(vantwin::platform::TerminalCaps& caps) {
  if (caps.colour_mode != vantwin::platform::ColourMode::indexed_256) return;
  for (int c = 0; c < 16; ++c) {
    const std::string n = std::to_string(nearest_fixed_entry(c));
    caps.foreground[static_cast<std::size_t>(c)] = sgr("38;5;" + n);
    // A background takes three bits of an attribute, so colours 8 to 15 replace a foreground only.
    if (c < 8) caps.background[static_cast<std::size_t>(c)] = sgr("48;5;" + n);
  }
}

}  // namespace bench
