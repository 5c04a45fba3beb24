// SPDX-License-Identifier: MIT
#include <vantwin/platform/machine/memory_adapter.hpp>

namespace vantwin::platform {

FrameListener::~FrameListener() = default;

void MemoryAdapter::reset() {
  colour_.fill(0);
  mono_.fill(0);
  mode_ = {3, page_columns};
  colour_phase_ = mono_phase_ = false;
  retraces_ = 0;
  interrupt_depth_ = 0;
  interrupt_runs_ = 0;
  colour_written_.reset();
  mono_written_.reset();
}

std::span<std::uint8_t> MemoryAdapter::segment(std::uint16_t segment) {
  if (segment == colour_segment) return colour_;
  if (segment == mono_segment) return mono_;
  return {};
}

// The virtual beam: every read reports the current phase and moves the beam
// on to the other phase, so a wait for "not in retrace" then "in retrace"
// always ends after one read each. Each rising edge seen is one retrace.
std::uint8_t MemoryAdapter::in_port(std::uint16_t port) {
  bool* phase = port == colour_status_port ? &colour_phase_ : port == mono_status_port ? &mono_phase_ : nullptr;
  if (phase == nullptr) return 0xFF;
  const bool in_retrace = *phase;
  *phase = !*phase;
  if (in_retrace) {
    ++retraces_;
    if (listener_ != nullptr && retraces_ % retraces_per_frame == 0) listener_->on_frame();
  }
  return in_retrace ? 0x01 : 0x00;
}

void MemoryAdapter::hold_interrupts() {
  if (interrupt_depth_++ == 0) ++interrupt_runs_;
}

void MemoryAdapter::allow_interrupts() {
  if (interrupt_depth_ > 0) --interrupt_depth_;
}

void MemoryAdapter::note_written(std::uint16_t segment, std::size_t first, std::size_t count) {
  auto* written = segment == colour_segment ? &colour_written_ : segment == mono_segment ? &mono_written_ : nullptr;
  if (written == nullptr) return;
  for (std::size_t cell = first; cell < first + count && cell < page_cells; ++cell) written->set(cell);
}

std::bitset<page_cells> MemoryAdapter::take_written() {
  const auto written = visible_page().data() == mono_.data() ? mono_written_ : colour_written_;
  colour_written_.reset();
  mono_written_.reset();
  return written;
}

std::span<const std::uint8_t, page_bytes> MemoryAdapter::visible_page() const {
  const std::uint8_t* base = text_buffer_for(mode_.mode).segment == mono_segment ? mono_.data() : colour_.data();
  return std::span<const std::uint8_t, page_bytes>(base, page_bytes);
}

MemoryAdapter& adapter() {
  static MemoryAdapter the_adapter;
  return the_adapter;
}

}  // namespace vantwin::platform
