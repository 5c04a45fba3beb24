// SPDX-License-Identifier: MIT
#include <thread>

#include <vantwin/platform/terminal/pace.hpp>

namespace vantwin::platform {

AdapterPace::AdapterPace(const MemoryAdapter& adapter, bool sleeps) : adapter_(adapter), sleeps_(sleeps) { restart(); }

void AdapterPace::keep_up() {
  if (!sleeps_) return;
  const double seconds = static_cast<double>(adapter_.retraces() - start_retraces_) / horizontal_retrace_hz;
  std::this_thread::sleep_until(
      start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

void AdapterPace::restart() {
  start_ = std::chrono::steady_clock::now();
  start_retraces_ = adapter_.retraces();
}

FramePresenter::FramePresenter(MemoryAdapter& adapter, AdapterPace& pace, Presenter& presenter)
    : adapter_(adapter), pace_(pace), presenter_(presenter) {
  adapter_.set_frame_listener(this);
}

FramePresenter::~FramePresenter() { adapter_.set_frame_listener(nullptr); }

void FramePresenter::on_frame() {
  pace_.keep_up();
  presenter_.present();
}

}  // namespace vantwin::platform
