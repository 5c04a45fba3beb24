// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace platform {

// Today's local date as mm-dd-yyyy (10 characters).
std::string today();

}  // namespace platform
