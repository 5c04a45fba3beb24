// SPDX-License-Identifier: MIT
#pragma once
// An emulated colour and monochrome text adapter in memory. The tests drive it
// directly; on a terminal its first page is presented at the pace of its
// virtual beam.
#include <array>
#include <bitset>
#include <cstdint>
#include <span>

#include <vantwin/export.hpp>
#include <vantwin/platform/machine/text_display.hpp>
#include <vantwin/platform/page.hpp>

namespace vantwin::platform {

// Told once per frame of the virtual beam (every `retraces_per_frame` retraces).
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

  MemoryAdapter() { reset(); }

  // Power-on state: mode 3, 80 columns, memory zeroed, counters cleared.
  void reset();

  VideoMode video_mode() const override { return mode_; }
  std::span<std::uint8_t> segment(std::uint16_t segment) override;
  std::uint8_t in_port(std::uint16_t port) override;
  void hold_interrupts() override;
  void allow_interrupts() override;
  void note_written(std::uint16_t segment, std::size_t first, std::size_t count) override;

  void set_video_mode(std::int16_t mode, std::int16_t columns) { mode_ = {mode, columns}; }

  // The first 80x25 page of the buffer that the current mode selects.
  std::span<const std::uint8_t, page_bytes> visible_page() const;

  std::uint64_t retraces() const { return retraces_; }
  // The cells of the visible page written since the last take (a cell
  // written with the value it held counts too), and a fresh start for both
  // adapters' pages: what a presenter must send of a screen it keeps.
  std::bitset<page_cells> take_written();
  int interrupt_depth() const { return interrupt_depth_; }
  std::uint64_t interrupt_runs() const { return interrupt_runs_; }

  void set_frame_listener(FrameListener* listener) { listener_ = listener; }

 private:
  std::array<std::uint8_t, colour_bytes> colour_{};
  std::array<std::uint8_t, mono_bytes> mono_{};
  VideoMode mode_{3, page_columns};
  bool colour_phase_ = false;
  bool mono_phase_ = false;
  std::uint64_t retraces_ = 0;
  int interrupt_depth_ = 0;
  std::uint64_t interrupt_runs_ = 0;
  FrameListener* listener_ = nullptr;
  std::bitset<page_cells> colour_written_, mono_written_;
};

// The one adapter of the process; text_display() is this adapter.
VANTWIN_EXPORT MemoryAdapter& adapter();

}  // namespace vantwin::platform
