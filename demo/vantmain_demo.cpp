// SPDX-License-Identifier: MIT
// A stand-in for the package's main module, for `make demo`: it takes over
// the machine the start-up hands on (its screen, console and the keys typed
// ahead), shows in a window of its own that it was started and what
// LSTMPTS.TXT now holds, waits for a key, closes the window (the start-up's
// screen is back) and says below the prompt, in the start-up's colours,
// that it ended.
#include <string>

#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/files.hpp>
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/keys.hpp>
#include <vantwin/platform/terminal/session.hpp>
#include <vantwin/windows/windows.hpp>

namespace {

std::string record() {
  namespace files = vantwin::platform::files;
  try {
    files::open_for_reading(1, "LSTMPTS.TXT");
    std::string field = files::read_field(1);
    files::close(1);
    return "\"" + field + "\"";
  } catch (const vantwin::platform::Error& e) {
    files::close_all();
    return "nothing readable (error " + std::to_string(e.number()) + ")";
  }
}

void demo_main() {
  using namespace vantwin::windows;
  create_window_stack();
  const std::string holds = "LSTMPTS.TXT holds " + record();
  OPENWIN(8, 12, 7, 56, FNATTR(15, 1), 1, 2, 1);
  WINPRINT(2, " VANTMAIN.TBC (demo stand-in) ");
  WINCENTER(2, "The package's main module has started.");
  WINCENTER(3, holds.substr(0, 54));
  WINCENTER(5, "Press any key to end.");
  vantwin::platform::keyboard().next_key();
  CLOSEWIN();
  vantwin::platform::console().print("The demo main module has ended.", true);
}

}  // namespace

int main() { return vantwin::platform::run_on_terminal(demo_main, true); }
