// SPDX-License-Identifier: MIT
#pragma once

namespace flow {

// The main line's program counter: the number of the statement running,
// reported as "pgm-ctr" when an error ends the program.
void statement(int number);
int current_statement();

}  // namespace flow
