// SPDX-License-Identifier: MIT
#pragma once
// The Linux console's keyboard read as key codes (its medium-raw mode):
// one byte a key press (the code) or release (the code + 128), the code the
// PC's own scan code for every key of the PC keyboard. Shift, Ctrl, Alt,
// AltGr, CapsLock and NumLock are tracked here, so that every combination
// gives the key the BIOS gives, which the console's own byte sequences
// cannot tell apart (Shift-F1, Ctrl-Left, Shift-Tab ...).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <vantwin/platform/runtime/keys.hpp>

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

 private:
  std::optional<Key> press(std::uint8_t code);
  std::optional<Key> release(std::uint8_t code);
  std::uint8_t mods() const;
  bool held(unsigned bit) const { return (down_ & bit) != 0; }

  Keymap keymap_;
  LockState locks_;
  std::function<void(LockState)> lights_;
  unsigned down_ = 0;      // the modifier keys held, a bit each
  int extended_left_ = 0;  // bytes still to come of a code above 127
  int alt_number_ = -1;    // Alt with keypad digits: the code so far
};

}  // namespace vantwin::platform
