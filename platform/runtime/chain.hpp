// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <string>

#include <vantwin/export.hpp>

namespace vantwin::platform {

// Replaces this program by the program file `name` in the current
// directory, started with no argument but its name and this process's
// environment; nothing but standard input, output and error stays open, and
// the terminal is left in its own mode with the screen, colours and cursor
// of the console. Returns only by throwing: 53 when the file is missing, 75
// when it may not be run, another fitting number for any other failure.
[[noreturn]] VANTWIN_EXPORT void chain(const std::string& name);

// What the display does around the hand-over: `leave` shows the page as it
// stands and gives the terminal back, `resume` takes it again when the
// hand-over failed. The terminal session sets them while it runs; by
// default, and after set_hand_over({}), nothing.
struct HandOver {
  std::function<void()> leave, resume;
};
VANTWIN_EXPORT void set_hand_over(HandOver hooks);

// Runs those hooks: the chain does around its exec, and so may a module
// that starts another program itself.
VANTWIN_EXPORT void leave_display();
VANTWIN_EXPORT void resume_display();

}  // namespace vantwin::platform
