// SPDX-License-Identifier: MIT
#pragma once
// A terminfo entry comes from wherever TERMINFO points: its strings are
// checked before the terminfo library expands them, since a malformed one
// crashes it.
#include <string_view>

namespace vantwin::platform::terminfo {

// Whether the terminfo library can expand `capability` safely when given
// `parameters` numbers (none too: a string without parameters that holds a
// % is expanded all the same; one without is sent as it stands, and only
// its length counts, as for a table that is never sent, `parameters` < 0):
// every % directive known, no string parameter, no parameter past those
// given, the stack never run dry or overfull and each way through a
// condition leaving it alike, only constant divisors above zero, bounded
// field widths and length. A string that fails counts as missing.
bool usable(std::string_view capability, int parameters);

}  // namespace vantwin::platform::terminfo
