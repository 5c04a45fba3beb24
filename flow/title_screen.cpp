// SPDX-License-Identifier: MIT
#include "flow/title_screen.hpp"

#include "flow/statement.hpp"
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/windows/windows.hpp>

namespace flow {

// Records a statement number ahead of each step, so that an error can be reported against the step
// it stopped; the number is still 7 on return.
void title_screen() {
  using namespace vantwin::windows;
  vantwin::platform::Console& console = vantwin::platform::console();

  statement(1);
  create_window_stack();
  statement(2);
  console.set_foreground(7);
  console.set_background(1);
  console.set_border(1);
  statement(3);
  console.clear();
  statement(4);
  console.print("", true);
  console.print("    ORBANDEL  93.02.15", true);
  statement(5);
  // Changed only after the credit line, which is printed while the foreground is still 7.
  console.set_foreground(15);
  statement(6);
  OPENWIN(5, 17, 3, 42, FNATTR(15, 6), 4, 2, 1);
  statement(7);
  WINCENTER(1, "VANTRELLO");
}

}  // namespace flow
