// SPDX-License-Identifier: MIT
#pragma once
// The machine a program runs on, as one object: the emulated adapter and
// its pages, the console, the keyboard, the clock, the file channels and
// the hand-over to the next module. The system's routines reach it through
// the global-looking calls below (adapter(), console(), keyboard() ...),
// which stand for the one machine that is current: the process's own, or
// one made current for a while (a test's, a terminal session's).
#include <ctime>
#include <memory>

#include <vantwin/export.hpp>

namespace vantwin::platform {

class Console;
class KeySource;
class MemoryAdapter;
class TextDisplay;
struct HandOver;

// Where today comes from: a function giving the time.
using Clock = std::time_t();

class Machine {
 public:
  // Powered on: the adapter in mode 3 with its memory zeroed, the console at
  // program start (light grey on black, cursor at 1,1), no keys, the
  // system's clock, no file channel open, nothing to do at a hand-over.
  VANTWIN_EXPORT Machine();
  VANTWIN_EXPORT ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  VANTWIN_EXPORT MemoryAdapter& adapter();
  // What the primitives and the console draw on: the adapter, unless
  // another display was put in its place (nullptr puts the adapter back).
  VANTWIN_EXPORT TextDisplay& display();
  VANTWIN_EXPORT void use_display(TextDisplay* display);
  VANTWIN_EXPORT Console& console();
  // The keys the line input reads: none, unless a source was given
  // (a terminal session's, a test's script; nullptr: none again).
  VANTWIN_EXPORT KeySource& keyboard();
  VANTWIN_EXPORT void use_keyboard(KeySource* keys);
  // Now, by the clock in use: the system's, unless another was given.
  VANTWIN_EXPORT std::time_t now() const;
  VANTWIN_EXPORT void use_clock(Clock* clock);

 private:
  friend struct MachineParts;  // the library's own parts of it
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The current machine: the one made current last, else the process's own.
VANTWIN_EXPORT Machine& machine();

// Makes a machine the current one for as long as this lives; the one
// before is current again after.
class CurrentMachine {
 public:
  VANTWIN_EXPORT explicit CurrentMachine(Machine& machine);
  VANTWIN_EXPORT ~CurrentMachine();
  CurrentMachine(const CurrentMachine&) = delete;
  CurrentMachine& operator=(const CurrentMachine&) = delete;

 private:
  Machine* previous_;
};

// The current machine's parts, as the system's routines name them.
VANTWIN_EXPORT MemoryAdapter& adapter();
VANTWIN_EXPORT TextDisplay& text_display();
VANTWIN_EXPORT Console& console();
VANTWIN_EXPORT KeySource& keyboard();

}  // namespace vantwin::platform
