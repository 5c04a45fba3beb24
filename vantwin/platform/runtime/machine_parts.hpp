// SPDX-License-Identifier: MIT
#pragma once
// The machine's parts that only the library itself reaches: the file
// channels and the hand-over. Kept out of machine.hpp, which is installed.
#include <vantwin/platform/runtime/machine.hpp>

namespace vantwin::platform {

struct MachineParts {
  static files::Channels& channels(Machine& machine);
  static HandOver& hand_over(Machine& machine);
  // Makes the rooms' globals (machine_rooms.hpp) the incoming machine's
  // (none: the process's own is gone, and they are put away only).
  static void switch_machines(Machine& outgoing, Machine* incoming);
};

// The current machine, without making the process's own when there is none
// yet: for what must not allocate (a report that memory ran out).
Machine* existing_machine() noexcept;

}  // namespace vantwin::platform
