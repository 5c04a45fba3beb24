// SPDX-License-Identifier: MIT
// A clock on row 25, in a status bar with a command field: the field waits
// a second at most for each key, and the clock is redrawn whenever it does,
// so that it ticks while a command is typed. Nothing on row 25 scrolls the
// page, the bar's last column included. Enter takes the command, Esc ends.
//
//   clock [RESULT_FILE]   prints how it ended ("Esc", "end of input") and
//                         the last command, and writes the same to
//                         RESULT_FILE.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include <vantwin/platform/line_input/line_input.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/terminal/session.hpp>
#include <vantwin/video/checked.hpp>
#include <vantwin/windows/checked.hpp>
#include <vantwin/windows/windows.hpp>

namespace {

namespace platform = vantwin::platform;
namespace video = vantwin::video::checked;
using namespace vantwin::windows::checked;

constexpr std::int16_t bar = attribute(colour::black, colour::light_grey);
constexpr std::int16_t field_colours = attribute(colour::bright_white, colour::blue);
const std::string label = " Command: ";
constexpr int clock_column = 73;  // HH:MM:SS in columns 73-80

// The time of day by the machine's clock, as HH:MM:SS.
std::string time_of_day() {
  const std::time_t now = platform::machine().now();
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

void draw_bar() {
  video::QFILL(25, 1, 1, 80, ' ', bar);
  video::QPRINT(25, 1, label, bar);
}

std::string run_bar(std::string& last_command) {
  vantwin::windows::create_window_stack();
  OPENWIN(8, 20, 5, 40, attribute(colour::yellow, colour::blue), frame::double_line, shadow::below_right,
          grow::at_once);
  WINPRINT(caption::top_centre, " Commands ");
  WINCENTER(2, "Type one on row 25");
  draw_bar();
  platform::Field field;
  field.row = 25;
  field.column = static_cast<int>(label.size()) + 1;
  field.width = clock_column - 2 - field.column;
  field.attribute = static_cast<std::uint8_t>(field_colours);
  field.timeout = std::chrono::seconds(1);
  for (;;) {
    video::QPRINT(25, clock_column, time_of_day(), bar);
    const platform::FieldResult got = platform::field_input(field);
    field.text = got.text;
    if (got.end == platform::FieldEnd::escape) return "Esc";
    if (got.end == platform::FieldEnd::end_of_input) return "end of input";
    if (got.end == platform::FieldEnd::enter) {
      last_command = got.text;
      field.text.clear();
      CLEARWIN();
      WINCENTER(2, "Last command: " + last_command);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string outcome = "refused", last_command = "none";
  const platform::SessionResult result = platform::run_on_terminal([&] { outcome = run_bar(last_command); });
  if (result.refused) return result.exit_status;
  const std::string line = outcome + " " + last_command + "\n";
  std::fputs(line.c_str(), stdout);
  if (argc > 1)
    if (std::FILE* file = std::fopen(argv[1], "w")) {
      std::fputs(line.c_str(), file);
      std::fclose(file);
    }
  return result.exit_status;
}
