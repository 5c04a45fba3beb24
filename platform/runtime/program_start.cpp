// SPDX-License-Identifier: MIT
#include <vantwin/platform/runtime/console.hpp>
#include <vantwin/platform/runtime/files.hpp>
#include <vantwin/platform/runtime/program_start.hpp>

namespace vantwin::platform {

void back_to_program_start() {
  adapter().reset();
  adapter().set_frame_listener(nullptr);
  use_text_display(nullptr);
  console().reset();
  use_keyboard(nullptr);
  use_clock(nullptr);
  files::close_all();
}

std::time_t local_noon(int year, int month, int day) {
  std::tm noon{};
  // tm counts years from 1900 and months from 0: March 2024 is 124 and 2.
  noon.tm_year = year - 1900;
  noon.tm_mon = month - 1;
  noon.tm_mday = day;
  noon.tm_hour = 12;
  // Negative, so mktime works out whether summer time holds that day; 0 would give 13:00 on summer
  // dates.
  noon.tm_isdst = -1;
  return std::mktime(&noon);
}

// A free function, as InPlace needs a plain function pointer for its Use.
void listen_to_frames(FrameListener* listener) { adapter().set_frame_listener(listener); }

}  // namespace vantwin::platform
