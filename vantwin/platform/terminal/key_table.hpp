// SPDX-License-Identifier: MIT
#pragma once
// The escape sequences terminals send for the keys of the PC keyboard, as
// one table of rows: a new terminal's key is a new row. Sequences are
// looked up in a canonical form, after the Esc: the introducer ("[", "O",
// or the Linux console's "[["), the first number for the keys that end in
// ~ (rxvt's $ ^ @ as ~, their modifiers taken), and the final byte; xterm's
// modifier parameter (CSI 1;5A, CSI 15;2~, SS3 5P) is taken off first.
#include <cstdint>
#include <optional>
#include <string_view>

#include <vantwin/platform/machine/keys.hpp>

namespace vantwin::platform {

// Where terminals disagree on what a sequence means, whose reading holds.
enum class KeyDialect : std::uint8_t {
  common,         // VT220, xterm, rxvt-unicode, tmux, GNU screen
  linux_console,  // the Linux console's keymap (F13-F20 as Shift-F1-F8)
};

struct KeyRow {
  std::string_view sequence;  // canonical, after the Esc
  PcKey key;
  std::uint8_t mods;  // what the form itself says (rxvt's ESC [ a is Shift-Up)
  KeyDialect dialect;
};

// A key and its modifiers, as a sequence gives them.
struct TableKey {
  PcKey key;
  std::uint8_t mods = 0;
};

// The key whose canonical sequence this is: a row of `dialect` first, then
// a common one.
std::optional<TableKey> table_key(std::string_view canonical, KeyDialect dialect);

// A whole control sequence after its Esc ("[1;5A", "O2P", "[2$", "[[A")
// as the key it stands for, if any: the canonical form looked up and the
// modifier parameter and rxvt's suffixes added.
std::optional<TableKey> sequence_key(std::string_view sequence, KeyDialect dialect);

// The dialect an entry's keys are read in, from its F1 (kf1, expanded).
KeyDialect dialect_of(std::string_view kf1);

}  // namespace vantwin::platform
