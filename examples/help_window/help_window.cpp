// SPDX-License-Identifier: MIT
// A help window over the screen the module before left: run on the kept
// screen, it draws only its window and shadow over what the terminal
// shows, and Esc or F1 closes it. Closing puts back what the page held
// under it; the page never held what the terminal showed there, so those
// cells are left blank, and everything around the window stays.
//
//   help_window [RESULT_FILE]   prints how it was closed ("Esc", "F1",
//                               "end of input"), and writes the same
//                               to RESULT_FILE.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/terminal/session.hpp>
#include <vantwin/windows/checked.hpp>
#include <vantwin/windows/windows.hpp>

namespace {

namespace platform = vantwin::platform;
namespace scan = vantwin::platform::scan;
using namespace vantwin::windows::checked;

const std::vector<std::string> help_text = {
    "Quotes     the day's prices, by symbol",
    "Charts     a symbol's prices over time",
    "Portfolio  what you hold, at today's prices",
    "Reports    the month's and the year's",
    "",
    "\u2191 \u2193      move the bar",
    "Enter      open what the bar is on",
    "F10        back to DOS",
};

std::string shown_until_closed() {
  vantwin::windows::create_window_stack();
  const int high = static_cast<int>(help_text.size()) + 4;
  OPENWIN(5, 16, high, 48, attribute(colour::black, colour::light_grey), frame::single_line, shadow::below_right,
          grow::from_centre);
  WINPRINT(caption::top_centre, " Help ");
  WINPRINT(caption::bottom_right, " Esc or F1 closes ");
  for (std::size_t i = 0; i < help_text.size(); ++i) WINPRINTAT(2 + static_cast<int>(i), 3, help_text[i]);
  std::string closed_by = "end of input";
  while (const std::optional<std::string> key = platform::wait_key(std::chrono::milliseconds(-1))) {
    if (*key == "\x1b") closed_by = "Esc";
    if (key->size() == 2 && (*key)[0] == '\0' && static_cast<std::uint8_t>((*key)[1]) == scan::f(1)) closed_by = "F1";
    if (closed_by != "end of input") break;
  }
  CLOSEWIN();
  return closed_by;
}

}  // namespace

int main(int argc, char** argv) {
  std::string outcome = "refused";
  // On the kept screen: what the terminal shows stays, but for the window.
  const platform::SessionResult result =
      platform::run_on_terminal([&outcome] { outcome = shown_until_closed(); }, true);
  if (result.refused) return result.exit_status;
  const std::string line = outcome + "\n";
  std::fputs(line.c_str(), stdout);
  if (argc > 1)
    if (std::FILE* file = std::fopen(argv[1], "w")) {
      std::fputs(line.c_str(), file);
      std::fclose(file);
    }
  return result.exit_status;
}
