// SPDX-License-Identifier: MIT
#pragma once
// What the program makes of the terminal at hand, as lines for show-keys:
// the entry used, the measured rules (those that apply marked), the limits
// in force and the ways of writing a run the terminal has.
#include <string>
#include <vector>

#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace vantwin::platform {

std::vector<std::string> caps_report(const TerminalCaps& caps);

}  // namespace vantwin::platform
