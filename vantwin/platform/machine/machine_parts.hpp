// SPDX-License-Identifier: MIT
#pragma once
// The machine's parts that only the library itself reaches: the
// hand-over, and the switch of the rooms' variables (the file channels,
// the window stack). Kept out of machine.hpp, which is installed.
#include <vantwin/platform/machine/machine.hpp>

namespace vantwin::platform {

struct MachineParts {
  static HandOver& hand_over(Machine& machine);
  // Makes the rooms' globals (machine_rooms.hpp) the incoming machine's
  // (none: the process's own is gone, and they are put away only).
  static void switch_machines(Machine& outgoing, Machine* incoming);
};

}  // namespace vantwin::platform
