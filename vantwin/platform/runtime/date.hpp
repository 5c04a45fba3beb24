// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include <vantwin/export.hpp>

namespace vantwin::platform {

// Today's local date as mm-dd-yyyy (10 characters), by the current
// machine's clock.
VANTWIN_EXPORT std::string today();

}  // namespace vantwin::platform
