// SPDX-License-Identifier: MIT
#pragma once
// The terminfo library, behind two calls: the only file that includes its
// headers, whose macros would clash with ordinary names.
#include <string>

namespace vantwin::platform::terminfo {

// A capability string with its parameters put in (as tiparm does) and its
// $<..> padding left out; "" for an empty or unusable one.
std::string expand(const std::string& capability, int p1 = 0, int p2 = 0);

}  // namespace vantwin::platform::terminfo
