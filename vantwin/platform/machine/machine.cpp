// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <thread>

#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/hand_over.hpp>
#include <vantwin/platform/machine/keys.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/machine/machine_parts.hpp>
#include <vantwin/platform/machine/machine_rooms.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/machine/text_display.hpp>

namespace vantwin::platform {

KeySource::~KeySource() = default;
WaitingKeySource::~WaitingKeySource() = default;
void WaitingKeySource::pass(std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }

namespace {

// No keys at all until a terminal (or a test) provides some.
class NoKeys final : public KeySource {
 public:
  std::optional<Key> next_key() override { return std::nullopt; }
};

Machine* current = nullptr;
Machine* process_machine = nullptr;
// The process's own machine is gone (the process is ending): a machine
// made current before it, and left after, goes back to none.
bool process_machine_gone = false;

// The rooms that keep variables in the machine. Plain data, never destroyed:
// a machine may change as the process ends, after a room's globals are gone
// (that room has left by then).
constexpr int most_rooms = 4;
MakeRoomVariables rooms[most_rooms] = {};

}  // namespace

RoomVariables::~RoomVariables() = default;

int join_machine_switches(MakeRoomVariables make) {
  for (int room = 0; room < most_rooms; ++room)
    if (rooms[room] == nullptr) {
      rooms[room] = make;
      return room;
    }
  std::abort();  // a room more than the library has
}

void leave_machine_switches(int room) noexcept { rooms[room] = nullptr; }

struct Machine::Parts {
  MemoryAdapter adapter;
  TextDisplay* display = nullptr;
  Console console;
  NoKeys no_keys;
  KeySource* keys = nullptr;
  Clock* clock = nullptr;
  HandOver hand_over;
  std::unique_ptr<RoomVariables> room_variables[most_rooms];

  RoomVariables& variables(int room) {
    auto& slot = room_variables[room];
    if (!slot) slot = rooms[room]();
    return *slot;
  }
};

namespace {

bool any_room() {
  return std::any_of(std::begin(rooms), std::end(rooms), [](MakeRoomVariables make) { return make != nullptr; });
}

// The machine current after a guard ends: the one before it, or the
// process's own, unless that is gone already.
Machine* returning_to(Machine* previous) {
  if (previous != nullptr) return previous;
  return process_machine_gone ? nullptr : &machine();
}

}  // namespace

// The globals of every room become the incoming machine's. Swaps only: a
// switch allocates nothing but a slot on a machine's first.
void MachineParts::switch_machines(Machine& outgoing, Machine* incoming) {
  if (&outgoing == incoming) return;
  for (int room = 0; room < most_rooms; ++room) {
    if (rooms[room] == nullptr) continue;
    outgoing.parts_->variables(room).exchange();
    if (incoming != nullptr) incoming->parts_->variables(room).exchange();
  }
}

Machine::Machine() : parts_(std::make_unique<Parts>()) {}

Machine::~Machine() {
  if (this != process_machine) return;
  process_machine = nullptr;
  process_machine_gone = true;
}

MemoryAdapter& Machine::adapter() { return parts_->adapter; }
TextDisplay& Machine::display() { return parts_->display != nullptr ? *parts_->display : parts_->adapter; }
void Machine::use_display(TextDisplay* display) { parts_->display = display; }
Console& Machine::console() { return parts_->console; }
KeySource& Machine::keyboard() { return parts_->keys != nullptr ? *parts_->keys : parts_->no_keys; }
void Machine::use_keyboard(KeySource* keys) { parts_->keys = keys; }
std::time_t Machine::now() const { return parts_->clock != nullptr ? parts_->clock() : std::time(nullptr); }
void Machine::use_clock(Clock* clock) { parts_->clock = clock; }
HandOver& MachineParts::hand_over(Machine& m) { return m.parts_->hand_over; }

Machine& machine() {
  if (current != nullptr) return *current;
  static Machine the_process_machine;
  process_machine = &the_process_machine;
  return the_process_machine;
}

CurrentMachine::CurrentMachine(Machine& m) : previous_(current) {
  if (any_room()) MachineParts::switch_machines(machine(), &m);
  current = &m;
}

CurrentMachine::~CurrentMachine() {
  Machine& leaving = *current;
  current = previous_;
  if (any_room()) MachineParts::switch_machines(leaving, returning_to(previous_));
}

MemoryAdapter& adapter() { return machine().adapter(); }
TextDisplay& text_display() { return machine().display(); }
Console& console() { return machine().console(); }
KeySource& keyboard() { return machine().keyboard(); }

}  // namespace vantwin::platform
