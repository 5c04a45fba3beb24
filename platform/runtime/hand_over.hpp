// SPDX-License-Identifier: MIT
#pragma once
// What the display does around the hand-over to the next module: `leave`
// shows the page as it stands and gives the terminal back, `resume` takes it
// again when the hand-over failed. The terminal session sets them while it
// runs; by default, and after set_hand_over({}), nothing. The chain runs
// them around its exec, and so may a module that starts another program
// itself (leave_terminal in session.hpp).
#include <functional>

namespace vantwin::platform {

struct HandOver {
  std::function<void()> leave, resume;
};
void set_hand_over(HandOver hooks);

void leave_display();
void resume_display();

}  // namespace vantwin::platform
