// SPDX-License-Identifier: MIT
#pragma once
// The terminfo library, behind a few calls: the only file that includes its
// headers, whose macros would clash with ordinary names.
#include <optional>
#include <string>

#include <vantwin/platform/terminal/capability_source.hpp>

namespace vantwin::platform::terminfo {

// A capability string with its parameters put in (as tiparm does; one
// without parameters as it stands, as putp sends it, unless it holds a %,
// which is expanded with none) and its $<..> padding left out; "" for an empty one, or one that is not safe to
// expand with that many parameters (capability_check.hpp).
std::string expand(const std::string& capability);
std::string expand(const std::string& capability, int p1);
std::string expand(const std::string& capability, int p1, int p2);

}  // namespace vantwin::platform::terminfo

namespace vantwin::platform {

// The entry `name` of the terminfo database, if there is one (a hardcopy
// terminal's with `hardcopy` and nothing else).
std::optional<CapabilitySource> terminfo_source(const std::string& name);

}  // namespace vantwin::platform
