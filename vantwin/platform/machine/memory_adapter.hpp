// SPDX-License-Identifier: MIT
#pragma once
// An emulated colour and monochrome text adapter in memory. The tests drive it
// directly; on a terminal its first page is presented at the pace of its
// virtual beam.
#include <cstdint>
#include <memory>
#include <span>

#include <vantwin/export.hpp>
#include <vantwin/platform/machine/text_display.hpp>
#include <vantwin/platform/page.hpp>

namespace vantwin::platform {

// Told once per frame of the virtual beam (every `retraces_per_frame`
// retraces), from inside the read of the status port that ends it: on a
// terminal the session listens, and presents the page then.
class VANTWIN_EXPORT FrameListener {
 public:
  // Out of line, so that the vtable and typeinfo are the library's alone,
  // exported the same from every build.
  virtual ~FrameListener();
  virtual void on_frame() = 0;
};

class VANTWIN_EXPORT MemoryAdapter final : public TextDisplay {
 public:
  static constexpr std::size_t colour_bytes = 16 * 1024;  // four 80x25 pages
  static constexpr std::size_t mono_bytes = 4 * 1024;
  // 262 scan lines of a 60 Hz frame, one horizontal retrace each.
  static constexpr std::uint64_t retraces_per_frame = 262;

  MemoryAdapter();
  ~MemoryAdapter() override;
  MemoryAdapter(const MemoryAdapter&) = delete;
  MemoryAdapter& operator=(const MemoryAdapter&) = delete;

  // Power-on state: mode 3, 80 columns, memory zeroed, counters cleared.
  void reset();

  VideoMode video_mode() const override;
  std::span<std::uint8_t> segment(std::uint16_t segment) override;
  std::uint8_t in_port(std::uint16_t port) override;
  void hold_interrupts() override;
  void allow_interrupts() override;

  void set_video_mode(std::int16_t mode, std::int16_t columns);

  // The first 80x25 page of the buffer that the current mode selects.
  std::span<const std::uint8_t, page_bytes> visible_page() const;

  std::uint64_t retraces() const;
  std::uint64_t interrupt_runs() const;

  void set_frame_listener(FrameListener* listener);

 private:
  struct VANTWIN_NO_EXPORT State;  // hidden, and so whatever std:: makes of it
  std::unique_ptr<State> state_;   // kept out of the class, so that it may grow
};

// The current machine's adapter is adapter() (runtime/machine.hpp).

}  // namespace vantwin::platform
