// SPDX-License-Identifier: MIT
#pragma once
// The Linux console's keyboard read as key codes (its medium-raw mode):
// one byte a key press (the code) or release (the code + 128), the code the
// PC's own scan code for every key of the PC keyboard. Shift, Ctrl, Alt,
// AltGr, CapsLock and NumLock are tracked here, so that every combination
// gives the key the BIOS gives, which the console's own byte sequences
// cannot tell apart (Shift-F1, Ctrl-Left, Shift-Tab ...).
#include <array>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>

#include <vantwin/platform/machine/keys.hpp>

namespace vantwin::platform {

// The characters (code page 437, 0 for none) a key types, by its code:
// plain, with Shift, with AltGr; `letter` keys swap the first two under
// CapsLock.
struct KeymapEntry {
  std::uint8_t plain = 0, shift = 0, altgr = 0;
  bool letter = false;
};
using Keymap = std::array<KeymapEntry, 128>;

// The US layout, as the kernel's built-in keymap has it.
const Keymap& us_keymap();

// The character of a kernel keymap entry as KDGKBENT gives it (a type and
// a value): Latin-1 for its letters and symbols, Unicode where the console
// is in Unicode mode; in code page 437, 0 for none (a function key, a
// hole, a control, a character code page 437 lacks).
std::uint8_t keymap_character(unsigned entry);

struct LockState {
  bool caps = false, num = false;
  bool operator==(const LockState&) const = default;
};

class ConsoleKeys {
 public:
  // `lights` is told the locks each time one is toggled.
  explicit ConsoleKeys(const Keymap& keymap = us_keymap(), LockState locks = {},
                       std::function<void(LockState)> lights = {});

  // One byte from the keyboard; the key it completes, if any.
  std::optional<Key> feed(std::uint8_t byte);

  LockState locks() const { return locks_; }

  // The controls that the terminal's line discipline turns into signals
  // (Ctrl-C SIGINT, Ctrl-\ SIGQUIT, Ctrl-Z SIGTSTP as it has them; 0 for
  // none): sent by `send`, and no key, as they would be from its bytes.
  struct SignalKeys {
    std::uint8_t interrupt = 0, quit = 0, suspend = 0;
  };
  void send_signals(SignalKeys keys, void (*send)(int sig));

  // Every key taken to be up from the next byte on, once `*flag` is set
  // (from a signal handler: the keyboard was away, its releases unseen);
  // the flag is cleared then.
  void forget_held_when(volatile std::sig_atomic_t* flag) { forget_flag_ = flag; }

 private:
  std::optional<Key> press(std::uint8_t code);
  std::optional<Key> signalled(std::optional<Key> key);
  std::optional<Key> release(std::uint8_t code);
  std::uint8_t mods() const;
  bool held(unsigned bit) const { return (down_ & bit) != 0; }

  Keymap keymap_;
  LockState locks_;
  std::function<void(LockState)> lights_;
  SignalKeys signal_keys_;
  void (*send_)(int) = nullptr;
  volatile std::sig_atomic_t* forget_flag_ = nullptr;
  unsigned down_ = 0;      // the modifier keys held, a bit each
  int extended_left_ = 0;  // bytes still to come of a code above 127
  int alt_number_ = -1;    // Alt with keypad digits: the code so far
};

}  // namespace vantwin::platform
