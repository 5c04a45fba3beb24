// SPDX-License-Identifier: MIT
#pragma once

namespace flow {

// The module's whole run, from the clean start to the hand-over.
void main_line();

}  // namespace flow
