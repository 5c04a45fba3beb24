// SPDX-License-Identifier: MIT
#pragma once
// Every adapter colour as the fixed entry of 256 (16-255) nearest its RGB
// value, in place of the ANSI ones the program sends: what the bytes of the
// colours would be if they were all fixed (README, Terminals).
#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace bench {

// The fixed entry nearest adapter colour 0-15.
int nearest_fixed_entry(int colour);

// Replaces the colours of a terminal of 256 colours; others stay as they are.
void use_fixed_256(vantwin::platform::TerminalCaps& caps);

}  // namespace bench
