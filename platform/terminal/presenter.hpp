// SPDX-License-Identifier: MIT
#pragma once
// Shows the adapter's first page on a terminal. Frames follow the virtual
// beam: every 262 retraces the page is presented, and the program is held
// back by sleeping so that each cell access costs one horizontal retrace of
// the original adapter. A terminal too small for the page is told so, in a
// line of its own, until it is large enough again.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/runtime/console.hpp>
#include <vantwin/platform/terminal/byte_sink.hpp>
#include <vantwin/platform/terminal/encoder.hpp>

namespace vantwin::platform {

inline constexpr double horizontal_retrace_hz = 15734.26;

class Presenter final : public FrameListener {
 public:
  // `caps` must outlive the presenter.
  Presenter(MemoryAdapter& adapter, Console& console, ByteSink& sink, const TerminalCaps& caps, TerminalSize size,
            bool paced);
  ~Presenter() override;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  void on_frame() override;
  // Catches up with the beam and shows the page now (before a key wait, the
  // hand-over and the end).
  void present_now();
  // The terminal's screen is unknown (resized, resumed): repaint it whole.
  // A terminal smaller than the page gets the notice instead.
  void repaint(TerminalSize size);
  // The terminal's own screen is kept: only the cells the program writes
  // from now on are sent (keep-screen mode).
  void assume_shown();
  // After a wait for the user: the beam's clock starts again from now.
  void restart_clock();
  // Waits until the terminal can show the page whole, presents it, then
  // leaves the console's colours and cursor on the terminal.
  void finish();

  std::uint64_t bytes_written() const { return bytes_; }

  // Asked before every present: the terminal's size when it was resized or
  // resumed, so that the page is repainted whole.
  void set_resize_check(std::function<std::optional<TerminalSize>()> check) { resize_check_ = std::move(check); }

 private:
  void pace();
  void present();
  void send();

  MemoryAdapter& adapter_;
  Console& console_;
  ByteSink& sink_;
  Encoder encoder_;
  TerminalSize size_;
  bool paced_;
  bool notice_shown_ = false;
  std::chrono::steady_clock::time_point clock_start_;
  std::uint64_t clock_retraces_ = 0;
  std::uint64_t bytes_ = 0;
  std::string out_;
  std::function<std::optional<TerminalSize>()> resize_check_;
};

// The page the adapter shows, with the console's cursor: what a present sends.
Page current_page(const MemoryAdapter& adapter, const Console& console);

// The one line shown while the terminal is smaller than the page.
std::string too_small_notice(TerminalSize size);

}  // namespace vantwin::platform
