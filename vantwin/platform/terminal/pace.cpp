// SPDX-License-Identifier: MIT
#include <thread>

#include <vantwin/platform/terminal/pace.hpp>

namespace vantwin::platform {

// Sleeps the program to a deadline worked out from the adapter's retrace count; keep_up() measures
// from the time and count that restart() takes together.
AdapterPace::AdapterPace(const MemoryAdapter& adapter) : adapter_(adapter) { restart(); }

void AdapterPace::keep_up() {
  const double seconds = static_cast<double>(adapter_.retraces() - start_retraces_) / horizontal_retrace_hz;
  // A deadline already past returns at once, so a slow program is not held back further.
  std::this_thread::sleep_until(
      start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

void AdapterPace::restart() {
  start_ = std::chrono::steady_clock::now();
  start_retraces_ = adapter_.retraces();
}

}  // namespace vantwin::platform
