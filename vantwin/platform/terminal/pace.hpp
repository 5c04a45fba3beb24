// SPDX-License-Identifier: MIT
#pragma once
// The original adapter's pace, and what the session does at each frame of
// its virtual beam. The adapter only counts retraces; AdapterPace holds the
// program back by sleeping so that each cell access costs one horizontal
// retrace of real time, as it did on the adapter the module was written
// for; FramePresenter is the one hook the adapter's clock calls, once a
// frame: keep up, then present (the presenter's owner first takes in what
// is due: input, the terminal's answers, a resize).
#include <chrono>
#include <cstdint>

#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/terminal/presenter.hpp>

namespace vantwin::platform {

inline constexpr double horizontal_retrace_hz = 15734.26;

class AdapterPace {
 public:
  // Without `sleeps`, the program runs as fast as it draws (tests, benchmarks).
  AdapterPace(const MemoryAdapter& adapter, bool sleeps);

  // Sleeps until real time has caught up with the beam.
  void keep_up();
  // After a wait for the user: the beam's clock starts again from now.
  void restart();

 private:
  const MemoryAdapter& adapter_;
  bool sleeps_;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t start_retraces_ = 0;
};

class FramePresenter final : public FrameListener {
 public:
  // Attached to `adapter` for as long as it lives.
  FramePresenter(MemoryAdapter& adapter, AdapterPace& pace, Presenter& presenter);
  ~FramePresenter() override;
  FramePresenter(const FramePresenter&) = delete;
  FramePresenter& operator=(const FramePresenter&) = delete;

  void on_frame() override;

 private:
  MemoryAdapter& adapter_;
  AdapterPace& pace_;
  Presenter& presenter_;
};

}  // namespace vantwin::platform
