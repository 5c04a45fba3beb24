// SPDX-License-Identifier: MIT
#pragma once
// Variables of a room above that belong to the machine (the file channels,
// the window stack's records). The routines read them as globals: those
// are the current machine's. Each machine keeps a slot for every such
// room, made on first use; when another machine becomes current, the
// globals go into the outgoing machine's slot and come out of the incoming
// one's.
#include <memory>

namespace vantwin::platform {

class RoomVariables {
 public:
  virtual ~RoomVariables();
  // Exchanges the room's globals with these (swaps: nothing is copied).
  virtual void exchange() = 0;
};

// What a room gives: its variables as a machine powered on has them.
using MakeRoomVariables = std::unique_ptr<RoomVariables> (*)();

// Takes part in every switch of machines from now on: a room calls this as
// its globals come to life and leave_machine_switches() before they go.
int join_machine_switches(MakeRoomVariables make);
void leave_machine_switches(int room) noexcept;

// A room's place in the switches for as long as this lives: defined after
// the room's globals, so that it is made after them and gone before them.
template <class Variables>
class InTheMachine {
 public:
  InTheMachine()
      : room_(join_machine_switches([]() -> std::unique_ptr<RoomVariables> { return std::make_unique<Variables>(); })) {
  }
  ~InTheMachine() { leave_machine_switches(room_); }
  InTheMachine(const InTheMachine&) = delete;
  InTheMachine& operator=(const InTheMachine&) = delete;

 private:
  int room_;
};

}  // namespace vantwin::platform
