// SPDX-License-Identifier: MIT
// A menu as the package's modules have them: a framed window, a bar moved
// with the arrows, Enter to choose, F10 or Esc to end. Written as a port
// of such a module would be: the checked routines with the names for the
// numbers, INKEY's codes, and a main line that captures what it needs.
// Started by the start-up (as VANTMAIN.TBC), it takes over the machine
// handed on: its menu opens over the start-up's screen, which comes back
// when it ends, and keys typed ahead move the bar first.
//
//   menu [RESULT_FILE]   prints how it ended ("F10", "Esc") and the item
//                        last chosen, and writes the same to RESULT_FILE.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/terminal/session.hpp>
#include <vantwin/video/checked.hpp>
#include <vantwin/windows/checked.hpp>
#include <vantwin/windows/windows.hpp>

namespace {

namespace platform = vantwin::platform;
namespace scan = vantwin::platform::scan;
using namespace vantwin::windows::checked;

const std::vector<std::string> items = {"Quotes", "Charts", "Portfolio", "Reports", "Settings"};
constexpr int top = 7, left = 25, width = 30;
constexpr std::int16_t normal = attribute(colour::bright_white, colour::blue);
constexpr std::int16_t bar = attribute(colour::black, colour::light_grey);

struct Outcome {
  std::string ended_by = "end of input";
  std::string chosen = "nothing";
};

// The bar on item `at` (its row painted, a pointer before it), or off it.
void paint(int at, bool on) {
  const int row = 2 + at;  // in the window
  WINPRINTAT(row, 1, on ? "►" : " ");
  vantwin::video::checked::QATTR(top + row, left + 2, 1, width - 4, on ? bar : normal);
}

void open_menu() {
  vantwin::windows::create_window_stack();
  OPENWIN(top, left, static_cast<int>(items.size()) + 4, width, normal, frame::double_line, shadow::below_right,
          grow::from_centre);
  WINPRINT(caption::top_centre, " Main menu ");
  WINPRINT(caption::bottom_centre, " ↑↓ Enter · F10 Esc ");
  for (std::size_t i = 0; i < items.size(); ++i) WINPRINTAT(2 + static_cast<int>(i), 3, items[i]);
}

bool is_key(const std::string& key, std::uint8_t code) {
  return key.size() == 2 && key[0] == '\0' && static_cast<std::uint8_t>(key[1]) == code;
}

void run_menu(Outcome& outcome) {
  open_menu();
  const int count = static_cast<int>(items.size());
  int at = 0;
  paint(at, true);
  for (;;) {
    const std::optional<std::string> got = platform::wait_key(std::chrono::milliseconds(-1));
    if (!got) return;  // no more keys: the end of input
    const std::string& key = *got;
    if (key == "\x1b" || is_key(key, scan::f(10))) {
      outcome.ended_by = key == "\x1b" ? "Esc" : "F10";
      break;
    }
    if (key == "\r") {
      outcome.chosen = items[static_cast<std::size_t>(at)];
      WINPRINTAT(count + 2, 3, "Chosen: " + outcome.chosen + std::string(12, ' '));
      continue;
    }
    const int step = is_key(key, scan::down) ? 1 : is_key(key, scan::up) ? -1 : 0;
    if (step == 0) continue;
    paint(at, false);
    at = (at + step + count) % count;
    paint(at, true);
  }
  CLOSEWIN();
}

}  // namespace

int main(int argc, char** argv) {
  Outcome outcome;
  const platform::SessionResult result =
      platform::run_on_terminal([&outcome] { run_menu(outcome); }, platform::machine_handed_on());
  if (result.refused) return result.exit_status;
  const std::string line = outcome.ended_by + " " + outcome.chosen + "\n";
  std::fputs(line.c_str(), stdout);
  if (argc > 1)
    if (std::FILE* file = std::fopen(argv[1], "w")) {
      std::fputs(line.c_str(), file);
      std::fclose(file);
    }
  return result.exit_status;
}
