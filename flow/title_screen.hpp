// SPDX-License-Identifier: MIT
#pragma once

namespace flow {

// The start-up up to the standing title screen: the window stack, the
// console colours, the cleared screen, the credit line and the title window.
void title_screen();

}  // namespace flow
