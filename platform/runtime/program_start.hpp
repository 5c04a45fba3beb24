// SPDX-License-Identifier: MIT
#pragma once
// The process-wide machine as a program finds it at its start, and parts of
// it put in place of the system's own for a while: what the tests and the
// benchmarks drive the library with.
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/machine/text_display.hpp>
#include <vantwin/platform/runtime/date.hpp>
#include <vantwin/platform/runtime/keys.hpp>

namespace vantwin::platform {

// The adapter powered on (memory zeroed, mode 3, nobody told of frames),
// the console's colours and cursor, no keyboard, no file channel open, the
// system's display and clock.
void back_to_program_start();

// `use(part)` for as long as this lives, then `use(nullptr)`: the system's
// own again, however the scope is left.
template <typename Part, void (*Use)(Part*)>
class InPlace {
 public:
  explicit InPlace(Part* part) { Use(part); }
  ~InPlace() { Use(nullptr); }
  InPlace(const InPlace&) = delete;
  InPlace& operator=(const InPlace&) = delete;
};

// Told of every frame of the adapter's beam.
void listen_to_frames(FrameListener* listener);

using KeyboardInPlace = InPlace<KeySource, use_keyboard>;
using DisplayInPlace = InPlace<TextDisplay, use_text_display>;
using FrameListenerInPlace = InPlace<FrameListener, listen_to_frames>;
using ClockInPlace = InPlace<Clock, use_clock>;

// Noon of a day (month 1-12), local time: what a clock for a fixed day says.
std::time_t local_noon(int year, int month, int day);

}  // namespace vantwin::platform
