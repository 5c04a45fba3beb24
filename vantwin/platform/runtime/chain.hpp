// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include <vantwin/export.hpp>

namespace vantwin::platform {

// Replaces this program by the program file `name` in the current
// directory, started with no argument but its name and this process's
// environment; nothing but standard input, output and error stays open
// (and, on a terminal, the machine's carrier for the next module), and the
// terminal is left in its own mode with the screen, colours and cursor of
// the console. Returns only by throwing: 53 when the file is missing, 75
// when it may not be run, another fitting number for any other failure.
[[noreturn]] VANTWIN_EXPORT void chain(const std::string& name);

}  // namespace vantwin::platform
