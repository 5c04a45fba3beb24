// SPDX-License-Identifier: MIT
#pragma once
// Keys as the line input takes them: code page 437 characters and the four
// editing keys, from whatever keyboard the program runs with.
#include <cstdint>
#include <optional>

#include <vantwin/export.hpp>
#include <vantwin/platform/runtime/machine.hpp>

namespace vantwin::platform {

enum class KeyKind { character, enter, backspace, left, escape };

struct Key {
  KeyKind kind;
  std::uint8_t code = 0;  // the code page 437 code of a character key
  bool operator==(const Key&) const = default;
};

// Where the line input takes its keys from.
class VANTWIN_EXPORT KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key; none at the end of input.
  virtual std::optional<Key> next_key() = 0;
};

// The keyboard of the running program is keyboard() (machine.hpp): the
// terminal's, or a test's.

}  // namespace vantwin::platform
