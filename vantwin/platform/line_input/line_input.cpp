// SPDX-License-Identifier: MIT
#include <algorithm>
#include <iterator>
#include <string>

#include <vantwin/platform/call_error.hpp>
#include <vantwin/platform/error.hpp>
#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/line_input/line_input.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/page.hpp>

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

// A character typed: on the line and echoed, unless refused or past the end.
void type(Console& console, std::string& line, std::uint8_t code) {
  if (refused(code) || line.size() >= max_line) return;
  line += static_cast<char>(code);
  console.put(code);
}

// The keypad's keys as the characters the PC keypad gives (digits, '.',
// + - * /) and its Enter as Enter; every other key as it is.
std::optional<Key> as_typed(std::optional<Key> key) {
  if (!key || key->kind != KeyKind::special || key->mods != 0) return key;
  const std::string given = inkey_for(*key);
  if (given.size() != 1) return key;
  if (given[0] == '\r') return Key{KeyKind::enter, 0, 0, key->escaped};
  return Key{KeyKind::character, static_cast<std::uint8_t>(given[0]), 0, key->escaped};
}

// Shows the cursor for as long as the line is typed, whatever way we leave.
struct ShownCursor {
  explicit ShownCursor(Console& c) : console(c) { console.set_cursor_visible(true); }
  ~ShownCursor() { console.set_cursor_visible(false); }
  Console& console;
};

// ---- The field --------------------------------------------------------------

// The console as it was, put back however the field ends.
struct KeptConsole {
  explicit KeptConsole(Console& c)
      : console(c),
        row(c.row()),
        column(c.column()),
        foreground(c.foreground()),
        background(c.background()),
        visible(c.cursor_visible()) {}
  ~KeptConsole() {
    console.set_foreground(foreground);
    console.set_background(background);
    console.locate(row, column);
    console.set_cursor_visible(visible);
  }
  KeptConsole(const KeptConsole&) = delete;
  KeptConsole& operator=(const KeptConsole&) = delete;
  Console& console;
  int row, column, foreground, background;
  bool visible;
};

void check_place(const Field& f) {
  if (f.row < 1 || f.row > page_rows || f.width < 1 || f.column < 1 || f.column + f.width - 1 > page_columns)
    throw CallError(Fault::off_screen, "field_input",
                    "a field of width " + std::to_string(f.width) + " at row " + std::to_string(f.row) + ", column " +
                        std::to_string(f.column) + " leaves the 80x25 page");
}

// The text's end in view, the cursor just after it (on the last cell
// when the field is full), every other cell blank.
void draw(Console& console, const Field& f, const std::string& text) {
  const auto width = static_cast<std::size_t>(f.width);
  const std::size_t shown = std::min(text.size(), width - 1);
  const std::size_t from = text.size() - shown;
  for (std::size_t i = 0; i < width; ++i)
    console.put_at(f.row, f.column + static_cast<int>(i),
                   i < shown ? static_cast<std::uint8_t>(text[from + i]) : std::uint8_t{' '});
  console.locate(f.row, f.column + static_cast<int>(shown));
}

// The key within `wait` from a keyboard that can wait; one at hand from
// one that cannot. Which way none came: the end, or the wait.
std::optional<Key> key_within(KeySource& keys, std::chrono::milliseconds wait, bool& ended) {
  auto* waiting = dynamic_cast<WaitingKeySource*>(&keys);
  std::optional<Key> key = waiting != nullptr ? waiting->next_key_within(wait) : keys.next_key();
  ended = !key && (waiting == nullptr || waiting->ended());
  return key;
}

}  // namespace

FieldResult field_input(Console& console, KeySource& keys, const Field& field) {
  check_place(field);
  const KeptConsole kept(console);
  console.set_foreground(field.attribute & 15);
  console.set_background(field.attribute >> 4 & 7);
  console.set_cursor_visible(true);
  auto takes = [&field](std::uint8_t code) { return field.accepts ? field.accepts(code) : !refused(code); };
  std::string text = field.text.substr(0, field.max_length);
  for (;;) {
    draw(console, field, text);
    bool ended = false;
    const std::optional<Key> key = as_typed(key_within(keys, field.timeout, ended));
    if (!key) return {ended ? FieldEnd::end_of_input : FieldEnd::timeout, text};
    if (key->escaped || key->kind == KeyKind::escape) return {FieldEnd::escape, text};
    if (key->mods != 0) continue;
    if (key->kind == KeyKind::enter) return {FieldEnd::enter, text};
    if ((key->kind == KeyKind::backspace || key->kind == KeyKind::left) && !text.empty()) text.pop_back();
    if (key->kind == KeyKind::character && text.size() < field.max_length && takes(key->code))
      text += static_cast<char>(key->code);
  }
}

FieldResult field_input(const Field& field) { return field_input(console(), keyboard(), field); }

std::string line_input(Console& console, KeySource& keys, std::string_view prompt) {
  console.print(prompt, false);
  console.print("? ", false);
  std::string line;
  ShownCursor shown(console);
  for (;;) {
    const std::optional<Key> key = as_typed(keys.next_key());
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
      case KeyKind::character: type(console, line, key->code); break;
      case KeyKind::control:
      case KeyKind::special: break;
    }
  }
}

}  // namespace vantwin::platform
