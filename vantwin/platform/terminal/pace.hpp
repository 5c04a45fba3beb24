// SPDX-License-Identifier: MIT
#pragma once
// The original adapter's pace. The adapter only counts retraces; this holds
// the program back by sleeping so that each cell access costs one
// horizontal retrace of real time, as it did on the adapter the module was
// written for. What happens at a frame is the session's (session.cpp).
#include <chrono>
#include <cstdint>

#include <vantwin/platform/machine/memory_adapter.hpp>

namespace vantwin::platform {

inline constexpr double horizontal_retrace_hz = 15734.26;

class AdapterPace {
 public:
  explicit AdapterPace(const MemoryAdapter& adapter);

  // Sleeps until real time has caught up with the beam.
  void keep_up();
  // After a wait for the user: the beam's clock starts again from now.
  void restart();

 private:
  const MemoryAdapter& adapter_;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t start_retraces_ = 0;
};

}  // namespace vantwin::platform
