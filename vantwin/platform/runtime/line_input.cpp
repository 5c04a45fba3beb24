// SPDX-License-Identifier: MIT
#include <algorithm>
#include <iterator>

#include <vantwin/platform/error.hpp>
#include <vantwin/platform/runtime/line_input.hpp>

namespace vantwin::platform {
namespace {

// The glyphs not taken: as bytes in the record they would end its line
// (10, 13) or the file (26) when it is read back. The console shows every
// other code as its glyph, so every other glyph is taken.
constexpr std::uint8_t refused_codes[] = {10, 13, 26};

bool refused(std::uint8_t code) {
  return std::find(std::begin(refused_codes), std::end(refused_codes), code) != std::end(refused_codes);
}

// Cursor one left, a space, cursor one left again.
void erase_last(Console& console, std::string& line) {
  line.pop_back();
  console.cursor_left();
  console.put(' ');
  console.cursor_left();
}

// Shows the cursor for as long as the line is typed, whatever way we leave.
struct ShownCursor {
  explicit ShownCursor(Console& c) : console(c) { console.set_cursor_visible(true); }
  ~ShownCursor() { console.set_cursor_visible(false); }
  Console& console;
};

}  // namespace

std::string line_input(Console& console, KeySource& keys, std::string_view prompt) {
  console.print(prompt, false);
  console.print("? ", false);
  std::string line;
  ShownCursor shown(console);
  for (;;) {
    const std::optional<Key> key = keys.next_key();
    if (!key) throw Error(error_number::input_past_end);
    // An Esc sent just before the key (as terminals send Alt) is the Esc
    // key first; a key with Shift, Ctrl or Alt edits nothing.
    if (key->escaped) {
      while (!line.empty()) erase_last(console, line);
    }
    if (key->mods != 0) continue;
    switch (key->kind) {
      case KeyKind::enter: console.line_end(); return line;
      case KeyKind::backspace:
      case KeyKind::left:
        if (!line.empty()) erase_last(console, line);
        break;
      case KeyKind::escape:
        while (!line.empty()) erase_last(console, line);
        break;
      case KeyKind::character:
        if (refused(key->code)) break;
        if (line.size() < max_line) {
          line += static_cast<char>(key->code);
          console.put(key->code);
        }
        break;
      case KeyKind::control:
      case KeyKind::special: break;
    }
  }
}

}  // namespace vantwin::platform
