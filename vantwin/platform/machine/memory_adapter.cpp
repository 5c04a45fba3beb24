// SPDX-License-Identifier: MIT
#include <array>

#include <vantwin/platform/machine/memory_adapter.hpp>

namespace vantwin::platform {

// Emulates a colour and a monochrome text adapter in plain process memory. Everything sits in one
// State: drawing code writes the buffers through the spans that segment() gives, and timing code
// polls in_port(). No clock runs here. Reads of a status port alone move the beam, count retraces
// and call the frame listener, so frames come only as fast as a port is polled.
TextDisplay::~TextDisplay() = default;
FrameListener::~FrameListener() = default;

struct MemoryAdapter::State {
  std::array<std::uint8_t, colour_bytes> colour{};
  std::array<std::uint8_t, mono_bytes> mono{};
  VideoMode mode{3, page_columns};
  bool colour_phase = false;
  bool mono_phase = false;
  std::uint64_t retraces = 0;
  int interrupt_depth = 0;
  std::uint64_t interrupt_runs = 0;
  FrameListener* listener = nullptr;
};

MemoryAdapter::MemoryAdapter() : state_(std::make_unique<State>()) {}
MemoryAdapter::~MemoryAdapter() = default;

void MemoryAdapter::reset() {
  // The listener is kept across the assignment, which clears everything else. The buffers are
  // overwritten in place, so spans handed out earlier still point at them.
  FrameListener* listener = state_->listener;
  *state_ = State{};
  state_->listener = listener;
}

VideoMode MemoryAdapter::video_mode() const { return state_->mode; }
void MemoryAdapter::set_video_mode(std::int16_t mode, std::int16_t columns) { state_->mode = {mode, columns}; }

std::span<std::uint8_t> MemoryAdapter::segment(std::uint16_t segment) {
  if (segment == colour_segment) return state_->colour;
  if (segment == mono_segment) return state_->mono;
  return {};
}

// The virtual beam: every read reports the current phase and moves the beam
// on to the other phase, so a wait for "not in retrace" then "in retrace"
// always ends after one read each. Each rising edge seen is one retrace.
std::uint8_t MemoryAdapter::in_port(std::uint16_t port) {
  State& s = *state_;
  bool* phase = port == colour_status_port ? &s.colour_phase : port == mono_status_port ? &s.mono_phase : nullptr;
  if (phase == nullptr) return 0xFF;
  // The phase before the flip is reported: a fresh port reads 0, 1, 0, 1, so 524 reads of it make
  // 262 retraces, one frame. Both ports add to the same count.
  const bool in_retrace = *phase;
  *phase = !*phase;
  if (in_retrace) {
    ++s.retraces;
    if (s.listener != nullptr && s.retraces % retraces_per_frame == 0) s.listener->on_frame();
  }
  return in_retrace ? 0x01 : 0x00;
}

void MemoryAdapter::hold_interrupts() {
  // Only the outermost hold counts: hold, hold, allow, allow is one run.
  if (state_->interrupt_depth++ == 0) ++state_->interrupt_runs;
}

void MemoryAdapter::allow_interrupts() {
  if (state_->interrupt_depth > 0) --state_->interrupt_depth;
}

std::span<const std::uint8_t, page_bytes> MemoryAdapter::visible_page() const {
  // Either buffer holds a whole page of 4000 bytes; the monochrome one has 4096.
  const std::uint8_t* base =
      text_buffer_for(state_->mode.mode).segment == mono_segment ? state_->mono.data() : state_->colour.data();
  return std::span<const std::uint8_t, page_bytes>(base, page_bytes);
}

std::uint64_t MemoryAdapter::retraces() const { return state_->retraces; }
std::uint64_t MemoryAdapter::interrupt_runs() const { return state_->interrupt_runs; }
void MemoryAdapter::set_frame_listener(FrameListener* listener) { state_->listener = listener; }

}  // namespace vantwin::platform
