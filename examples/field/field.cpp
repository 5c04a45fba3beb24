// SPDX-License-Identifier: MIT
// A data-entry field as a module's dialog has one: a window, a prompt and
// a field in the window's colours that takes digits and dashes only; the
// date is checked on Enter and asked for again, with the fault said, until
// it is one. Esc cancels; no key for a while gives up.
//
//   field [RESULT_FILE [SECONDS]]   prints how it ended ("Enter 03-01-1993",
//                                   "Esc", "timeout", "end of input") and
//                                   writes the same to RESULT_FILE; SECONDS
//                                   with no key end it (60).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <vantwin/platform/line_input/line_input.hpp>
#include <vantwin/platform/terminal/session.hpp>
#include <vantwin/windows/checked.hpp>
#include <vantwin/windows/windows.hpp>

namespace {

namespace platform = vantwin::platform;
using namespace vantwin::windows::checked;

constexpr int top = 8, left = 20, high = 7, wide = 40;
constexpr int prompt_row = 2, message_row = 4;  // in the window
const std::string prompt = "Date (mm-dd-yyyy): ";

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in(int month, int year) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

// What is wrong with the date, or "" when it is one.
std::string fault_of(const std::string& date) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return "Type it as mm-dd-yyyy";
  for (const std::size_t i : {0U, 1U, 3U, 4U, 6U, 7U, 8U, 9U})
    if (date[i] < '0' || date[i] > '9') return "Digits, and a dash after day and month";
  const int month = std::stoi(date.substr(0, 2)), day = std::stoi(date.substr(3, 2)), year = std::stoi(date.substr(6));
  if (month < 1 || month > 12) return "No month " + std::to_string(month);
  if (year < 1900 || year > 2099) return "A year of 1900 to 2099";
  if (day < 1 || day > days_in(month, year)) return "No day " + std::to_string(day) + " in that month";
  return "";
}

// The field lies in the top window, after the prompt, in its colours.
platform::Field date_field(std::chrono::seconds timeout) {
  const auto k = static_cast<std::size_t>(vantwin::windows::WCOUNT);
  platform::Field field;
  field.row = vantwin::windows::WROW[k] + prompt_row;
  field.column = vantwin::windows::WCOL[k] + 2 + static_cast<int>(prompt.size());
  field.width = 11;  // ten characters and the cursor after them
  field.max_length = 10;
  field.attribute = static_cast<std::uint8_t>(vantwin::windows::WATTR[k]);
  field.timeout = timeout;
  field.accepts = [](std::uint8_t c) { return (c >= '0' && c <= '9') || c == '-'; };
  return field;
}

std::string ask(std::chrono::seconds timeout) {
  vantwin::windows::create_window_stack();
  OPENWIN(top, left, high, wide, attribute(colour::black, colour::cyan), frame::double_line, shadow::below_right,
          grow::from_centre);
  WINPRINT(caption::top_centre, " Revision date ");
  WINPRINT(caption::bottom_centre, " Enter · Esc ");
  WINPRINTAT(prompt_row, 2, prompt);
  platform::Field field = date_field(timeout);
  for (;;) {
    const platform::FieldResult got = platform::field_input(field);
    switch (got.end) {
      case platform::FieldEnd::escape: return "Esc";
      case platform::FieldEnd::timeout: return "timeout";
      case platform::FieldEnd::end_of_input: return "end of input";
      case platform::FieldEnd::enter: break;
    }
    const std::string fault = fault_of(got.text);
    WINPRINTAT(message_row, 2, std::string(wide - 4, ' '));
    if (fault.empty()) return "Enter " + got.text;
    WINPRINTAT(message_row, 2, fault);
    field.text = got.text;  // to be mended, not typed again
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::chrono::seconds timeout(argc > 2 ? std::atoi(argv[2]) : 60);
  std::string outcome = "refused";
  const platform::SessionResult result = platform::run_on_terminal([&] {
    outcome = ask(timeout);
    CLOSEWIN();
  });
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
