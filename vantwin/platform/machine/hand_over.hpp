// SPDX-License-Identifier: MIT
#pragma once
// What the display does around the hand-over to the next module: `leave`
// shows the page as it stands and gives the terminal back, `carry` puts the
// machine where the next module finds it (a descriptor to stay open across
// the exec, or -1), `resume` takes the terminal again (and the carrier
// back) when the hand-over failed. A terminal session sets them on its
// machine while it runs; by default nothing. The chain runs them around its
// exec, and so may a module that starts another program itself
// (leave_terminal in session.hpp, which carries nothing).
#include <functional>

namespace vantwin::platform {

struct HandOver {
  std::function<void()> on_leave, on_resume;
  std::function<int()> on_carry;
  void leave() const {
    if (on_leave) on_leave();
  }
  int carry() const { return on_carry ? on_carry() : -1; }
  void resume() const {
    if (on_resume) on_resume();
  }
};

}  // namespace vantwin::platform
