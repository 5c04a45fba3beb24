// SPDX-License-Identifier: MIT
// A next module on the library that takes the machine over: writes the
// console's place and attribute and the keys typed ahead (by INKEY) to
// machine.txt, prints HERE at the console's cursor, then opens a window
// over the start-up's screen until a key, closes it, and ends at the next.
#include <fstream>
#include <string>

#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/terminal/session.hpp>
#include <vantwin/windows/windows.hpp>

int main() {
  namespace platform = vantwin::platform;
  return platform::run_on_terminal(
      [] {
        auto& console = platform::console();
        std::string typed;
        for (std::string key; !(key = platform::INKEY()).empty();) typed += platform::key_name(key) + " ";
        std::ofstream("machine.txt") << console.row() << ' ' << console.column() << ' ' << int{console.attribute()}
                                     << " keys: " << typed << '\n';
        console.print("HERE", false);
        using namespace vantwin::windows;
        create_window_stack();
        OPENWIN(1, 10, 21, 60, FNATTR(14, 4), 1, 0, 1);
        WINCENTER(10, "PROBE WINDOW");
        platform::wait_key(std::chrono::milliseconds(-1));
        CLOSEWIN();
        platform::wait_key(std::chrono::milliseconds(-1));
      },
      platform::machine_handed_on());
}
