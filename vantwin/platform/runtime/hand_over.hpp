// SPDX-License-Identifier: MIT
#pragma once
// What the display does around the hand-over to the next module: `leave`
// shows the page as it stands and gives the terminal back, `resume` takes it
// again when the hand-over failed. A terminal session sets them on its
// machine while it runs; by default nothing. The chain runs them around its
// exec, and so may a module that starts another program itself
// (leave_terminal in session.hpp).
#include <functional>

namespace vantwin::platform {

struct HandOver {
  std::function<void()> on_leave, on_resume;
  void leave() const {
    if (on_leave) on_leave();
  }
  void resume() const {
    if (on_resume) on_resume();
  }
};

}  // namespace vantwin::platform
