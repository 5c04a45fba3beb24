// SPDX-License-Identifier: MIT
#pragma once
// The original adapter's pace. Every frame of the virtual beam the page is
// presented, and the program is held back by sleeping so that each cell
// access costs one horizontal retrace of real time, as it did on the
// adapter the module was written for.
#include <chrono>
#include <cstdint>

#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/terminal/presenter.hpp>

namespace vantwin::platform {

inline constexpr double horizontal_retrace_hz = 15734.26;

class AdapterPace final : public FrameListener {
 public:
  // Attaches to `adapter` for as long as it lives; without `sleeps`, frames
  // are presented as fast as the program draws (tests, benchmarks).
  AdapterPace(MemoryAdapter& adapter, Presenter& presenter, bool sleeps);
  ~AdapterPace() override;
  AdapterPace(const AdapterPace&) = delete;
  AdapterPace& operator=(const AdapterPace&) = delete;

  // A frame of the beam: keep up, then present.
  void on_frame() override;
  // Sleeps until real time has caught up with the beam.
  void keep_up();
  // After a wait for the user: the beam's clock starts again from now.
  void restart();

 private:
  MemoryAdapter& adapter_;
  Presenter& presenter_;
  bool sleeps_;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t start_retraces_ = 0;
};

}  // namespace vantwin::platform
