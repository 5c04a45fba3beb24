// SPDX-License-Identifier: MIT
// A module on the memory adapter: a framed window with a caption given in
// UTF-8, then closed again; the page is checked both times.

#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/windows/windows.hpp>

int main() {
  using namespace vantwin::windows;
  namespace platform = vantwin::platform;
  create_window_stack();
  OPENWIN(5, 17, 3, 42, FNATTR(15, 6), 2, 2, 0);
  WINPRINT(2, platform::utf8_to_cp437("═ Übersicht ═"));
  const auto page = platform::adapter().visible_page();
  auto cell = [&page](int row, int column) { return page[2 * ((row - 1) * 80 + column - 1)]; };
  auto attr = [&page](int row, int column) { return page[2 * ((row - 1) * 80 + column - 1) + 1]; };
  const bool framed = cell(5, 17) == 201 && cell(5, 58) == 187 && cell(7, 17) == 200 && cell(6, 17) == 186 &&
                      attr(6, 30) == 111 && attr(8, 60) == 0;
  // 13 characters centred between columns 17 and 58 begin at column 31.
  const bool captioned = cell(5, 31) == 205 && cell(5, 33) == 154 && cell(5, 34) == 'b' && cell(5, 43) == 205;
  CLOSEWIN();
  const bool closed = cell(5, 17) == 0 && attr(6, 30) == 0 && WCOUNT == 0;
  return framed && captioned && closed ? 0 : 1;
}
