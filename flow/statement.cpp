// SPDX-License-Identifier: MIT
#include "flow/statement.hpp"

namespace flow {
namespace {
int pgm_ctr = 0;
}

void statement(int number) { pgm_ctr = number; }
int current_statement() { return pgm_ctr; }

}  // namespace flow
