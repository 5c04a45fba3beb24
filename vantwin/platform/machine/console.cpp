// SPDX-License-Identifier: MIT
#include <algorithm>
#include <span>

#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/machine/text_display.hpp>

namespace vantwin::platform {
namespace {

// Writes text as pairs of glyph byte and colour byte straight into the displayed adapter's memory.
// Printed text goes from print through put to put_at, and put moves the cursor on; line_end wraps,
// and scrolls when the cursor is on the last row. Segment and width are asked of the display at
// each call, so a change of mode needs no notice here.
std::uint16_t displayed_segment() { return text_buffer_for(text_display().video_mode().mode).segment; }

// The first page of the memory of the adapter that the current mode selects.
std::span<std::uint8_t> displayed_memory() { return text_display().segment(displayed_segment()); }

}  // namespace

void Console::reset() { *this = Console{}; }

int Console::columns() const {
  const int cols = text_display().video_mode().columns;
  return cols >= 1 && cols <= page_columns ? cols : page_columns;
}

void Console::clear() {
  auto memory = displayed_memory();
  const std::size_t cells = std::min<std::size_t>(static_cast<std::size_t>(page_rows * columns()), memory.size() / 2);
  for (std::size_t i = 0; i < cells; ++i) {
    memory[2 * i] = ' ';
    memory[2 * i + 1] = attribute();
  }
  row_ = column_ = 1;
}

void Console::locate(int row, int column) {
  row_ = std::clamp(row, 1, page_rows);
  column_ = std::clamp(column, 1, columns());
}

void Console::print(std::string_view text, bool end_line) {
  const int cols = columns();
  const int room = cols - column_ + 1;
  // With 80 columns and the cursor at 71, room is 10: a text of 11 moves to a new line, while one
  // of 81 starts at the cursor and wraps in put.
  if (column_ > 1 && static_cast<int>(text.size()) > room && static_cast<int>(text.size()) <= cols) line_end();
  for (char c : text) put(static_cast<std::uint8_t>(c));
  if (end_line) line_end();
}

void Console::line_end() {
  column_ = 1;
  if (row_ == page_rows) {
    scroll_up();
  } else {
    ++row_;
  }
}

void Console::put(std::uint8_t code) {
  put_at(row_, column_, code);
  // Wraps as soon as the last column is filled, so a glyph put in the last cell of the bottom row
  // scrolls at once.
  if (++column_ > columns()) line_end();
}

void Console::put_at(int row, int column, std::uint8_t code) {
  if (row < 1 || row > page_rows || column < 1 || column > columns()) return;
  auto memory = displayed_memory();
  const auto cell = static_cast<std::size_t>((row - 1) * columns() + (column - 1));
  if (2 * cell + 1 < memory.size()) {
    memory[2 * cell] = code;
    memory[2 * cell + 1] = attribute();
  }
}

void Console::cursor_left() {
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    --row_;
    column_ = columns();
  }
}

void Console::scroll_up() {
  auto memory = displayed_memory();
  const auto line = static_cast<std::size_t>(2 * columns());
  const std::size_t screen = std::min(line * static_cast<std::size_t>(page_rows), memory.size() - memory.size() % line);
  // Copying forwards is right for this overlap, as the target lies before the source. At 80
  // columns bytes 160 to 3999 move to 0, and the loop blanks 3840 onwards.
  std::copy(memory.begin() + static_cast<std::ptrdiff_t>(line), memory.begin() + static_cast<std::ptrdiff_t>(screen),
            memory.begin());
  for (std::size_t i = screen - line; i < screen; i += 2) {
    memory[i] = ' ';
    memory[i + 1] = attribute();
  }
}

}  // namespace vantwin::platform
