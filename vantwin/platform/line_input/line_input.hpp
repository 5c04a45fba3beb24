// SPDX-License-Identifier: MIT
#pragma once
// Typing a line: the old runtime's LINE INPUT on the console, as the
// start-up's dialog takes the date, and a field for a module's own dialogs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <vantwin/export.hpp>
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/keys.hpp>

namespace vantwin::platform {

inline constexpr std::size_t max_line = 255;

// Prints `prompt` and "? " at the console's cursor, then collects one line
// of at most 255 characters, echoed in the console's colours with the cursor
// shown: Backspace and Left take back the last character, Esc all of them,
// Enter ends the line (not part of it) and a line end follows. The end of
// input before Enter is error 62.
VANTWIN_EXPORT std::string line_input(Console& console, KeySource& keys, std::string_view prompt);

// A field for a module: typed on one row in given colours (a window's
// WATTR), never scrolling the page (row 25 included), ended by Enter, by
// Esc, or by a wait with no key. The text longer than the field moves
// within it, its end and the cursor in view.
struct Field {
  int row = 1, column = 1;  // its first cell
  int width = 20;           // cells on the row, 1 at least, within the page
  std::uint8_t attribute = 0x07;
  std::size_t max_length = max_line;
  // No key for this long ends the field (FieldEnd::timeout); the wait
  // starts again at every key. Negative: for as long as it takes. Only a
  // keyboard that can wait (the terminal's) times out.
  std::chrono::milliseconds timeout{-1};
  std::string text;  // what it starts with, as if typed
  // Which characters (code page 437) it takes; all but 10, 13 and 26 when
  // not given. A character it refuses is not typed.
  std::function<bool(std::uint8_t)> accepts;
};

enum class FieldEnd : std::uint8_t {
  enter,         // Enter: the text is the answer
  escape,        // Esc (or a key with an Esc just before it): cancelled
  timeout,       // no key within Field::timeout
  end_of_input,  // the keys ended (a pipe, a script)
};

struct FieldResult {
  FieldEnd end;
  std::string text;  // as it stood when the field ended, whatever ended it
};

// Backspace and Left take back the last character; nothing else edits.
// The cursor is shown while it is typed; the console's cursor, colours and
// cursor visibility are as before afterwards, and the field's cells stay as
// they were last drawn.
VANTWIN_EXPORT FieldResult field_input(Console& console, KeySource& keys, const Field& field);
// On the current machine's console and keyboard.
VANTWIN_EXPORT FieldResult field_input(const Field& field);

}  // namespace vantwin::platform
