#pragma once
#include <ctime>
#include <string>

namespace platform {

// Today's local date as mm-dd-yyyy (10 characters).
std::string today();

// The same form for a given moment, for tests.
std::string date_text(std::time_t when);

}  // namespace platform
