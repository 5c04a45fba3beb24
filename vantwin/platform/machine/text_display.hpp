// SPDX-License-Identifier: MIT
#pragma once
// The text display as the direct video primitives see it: a video mode query,
// the adapters' text memory segments, their status ports, and the interrupt
// flag. This is the whole of what the primitives may touch.
#include <cstdint>
#include <span>

#include <vantwin/export.hpp>

namespace vantwin::platform {

struct VideoMode {
  std::int16_t mode;     // BIOS video mode number (3 colour text, 7 monochrome)
  std::int16_t columns;  // text columns of that mode
};

inline constexpr std::uint16_t colour_segment = 0xB800;
inline constexpr std::uint16_t mono_segment = 0xB000;
inline constexpr std::uint16_t colour_status_port = 0x3DA;
inline constexpr std::uint16_t mono_status_port = 0x3BA;

// The adapter a video mode selects: the monochrome one in mode 7, the
// colour one in every other mode, graphics modes included.
struct TextBuffer {
  std::uint16_t segment;
  std::uint16_t status_port;
};
constexpr TextBuffer text_buffer_for(std::int16_t mode) {
  return mode == 7 ? TextBuffer{mono_segment, mono_status_port} : TextBuffer{colour_segment, colour_status_port};
}

class VANTWIN_EXPORT TextDisplay {
 public:
  // Out of line, so that the vtable and typeinfo are the library's alone,
  // exported the same from every build.
  virtual ~TextDisplay();
  virtual VideoMode video_mode() const = 0;
  // The text memory at `segment`; empty for a segment with no text memory.
  virtual std::span<std::uint8_t> segment(std::uint16_t segment) = 0;
  // One read of an I/O port; bit 0 of a status port is 1 during retrace.
  virtual std::uint8_t in_port(std::uint16_t port) = 0;
  virtual void hold_interrupts() = 0;
  virtual void allow_interrupts() = 0;
};

// The display everything above the platform draws on is text_display()
// (runtime/machine.hpp): the current machine's adapter, unless another was
// put in its place (tests, fuzzing).

}  // namespace vantwin::platform
