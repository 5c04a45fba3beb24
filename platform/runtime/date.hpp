// SPDX-License-Identifier: MIT
#pragma once
#include <ctime>
#include <string>

#include <vantwin/export.hpp>

namespace vantwin::platform {

// Today's local date as mm-dd-yyyy (10 characters).
VANTWIN_EXPORT std::string today();

// Where today comes from: the system's clock, unless another was put in its
// place (a test's fixed day; nullptr puts the system's back).
using Clock = std::time_t();
VANTWIN_EXPORT void use_clock(Clock* clock);

}  // namespace vantwin::platform
