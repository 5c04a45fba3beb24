// SPDX-License-Identifier: MIT
// The text routines with UTF-8 text: converted, then as they are.
#include <vantwin/windows/windows.hpp>

namespace vantwin::windows {

void WINPRINT(std::int16_t mode, platform::Utf8 text) { WINPRINT(mode, platform::to_cp437(text.text).bytes); }

void WINPRINTAT(std::int16_t row, std::int16_t column, platform::Utf8 text) {
  WINPRINTAT(row, column, platform::to_cp437(text.text).bytes);
}

void WINCENTER(std::int16_t row, platform::Utf8 text) { WINCENTER(row, platform::to_cp437(text.text).bytes); }

}  // namespace vantwin::windows
