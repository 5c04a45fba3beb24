// SPDX-License-Identifier: MIT
#pragma once
// The CPU time this process has used (user and system), in milliseconds:
// what a presenter costs past a point of its run, measured in the process
// itself, without its start and exit.
#include <time.h>

namespace bench {

inline double process_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace bench
