// SPDX-License-Identifier: MIT
#pragma once
// Keys as the program takes them: code page 437 characters, the line
// input's four editing keys, and every other key of the PC keyboard with
// its Shift, Ctrl and Alt, from whatever keyboard the program runs with.
#include <chrono>
#include <cstdint>
#include <optional>

#include <vantwin/export.hpp>
#include <vantwin/platform/machine/machine.hpp>

namespace vantwin::platform {

// The keys of the PC keyboard a terminal can send besides characters; with
// KeyKind::special, Key::code holds one of these.
// clang-format off
enum class PcKey : std::uint8_t {
  up, down, left, right, home, end, page_up, page_down, insert, del, centre,  // centre: keypad 5
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  tab, enter, backspace, escape,
  keypad_slash, keypad_star, keypad_minus, keypad_plus, keypad_enter,
  keypad_0, keypad_1, keypad_2, keypad_3, keypad_4, keypad_5, keypad_6, keypad_7, keypad_8, keypad_9, keypad_dot,
};
// clang-format on

// Modifier bits, as xterm counts them (its parameter is 1 + these).
namespace modifier {
inline constexpr std::uint8_t shift = 1, alt = 2, ctrl = 4;
}

// character: `code` is a code page 437 code. enter, backspace, left,
// escape: the keys the line input edits with. control: `code` is an ASCII
// control typed as such (Ctrl-A 1, Tab 9, Ctrl-@ 0 ...). special: `code`
// is a PcKey.
enum class KeyKind { character, enter, backspace, left, escape, control, special };

struct Key {
  KeyKind kind;
  std::uint8_t code = 0;
  std::uint8_t mods = 0;  // modifier bits the terminal reported with the key
  // An Esc came just before, as the prefix terminals send Alt with. The
  // line input takes it as the Esc key, then the key; INKEY as Alt.
  bool escaped = false;
  bool operator==(const Key&) const = default;
};

// Where the line input takes its keys from.
class VANTWIN_EXPORT KeySource {
 public:
  // Out of line, so that the vtable and typeinfo are the library's alone,
  // exported the same from every build.
  virtual ~KeySource();
  // The next key; none at the end of input.
  virtual std::optional<Key> next_key() = 0;
};

// A source that can also wait for a while (INKEY, wait_key): the
// terminal's. A plain KeySource is taken to have its keys at hand.
class VANTWIN_EXPORT WaitingKeySource : public KeySource {
 public:
  // Out of line, so that the vtable and typeinfo are the library's alone,
  // exported the same from every build.
  ~WaitingKeySource() override;
  // The next key if one comes within `wait` (0: only one already typed);
  // none when none did, and at the end of input (ended() tells which).
  virtual std::optional<Key> next_key_within(std::chrono::milliseconds wait) = 0;
  // True once the input has ended and every key of it was taken: no key
  // will come. A source that never ends need not say (false).
  virtual bool ended() const { return false; }
  // Lets `wait` go by with the page shown, taking no key: what is typed
  // meanwhile is there for later. By default it sleeps.
  virtual void pass(std::chrono::milliseconds wait);
  // True once after the terminal came to have another size than when this
  // was last asked (or than at the start).
  virtual bool take_resize() = 0;
};

// The keyboard of the running program is keyboard() (machine.hpp): the
// terminal's, or a test's.

}  // namespace vantwin::platform
