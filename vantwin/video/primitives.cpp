// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstddef>

#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/machine/text_display.hpp>
#include <vantwin/platform/page.hpp>
#include <vantwin/video/primitives.hpp>

namespace vantwin::video {
namespace {

// Reads and writes character cells straight in the display's text memory, two bytes each: the
// character, then its attribute. Every drawing call looks up the current screen, turns its row and
// column into a linear cell number and clips to the memory instead of failing. Text goes through
// one writer; the rectangle calls share one cell visitor and differ only in what they do at a
// cell. Both wait for a retrace before each cell and hold interrupts off for the length of a run.
constexpr long long rectangle_pitch = platform::page_columns;  // cells between rectangle rows, whatever the mode
constexpr std::size_t max_text = 32767;                        // the string length's top bit is never part of it

// The adapter of the current mode, asked afresh on every call.
struct Screen {
  platform::TextDisplay& display;
  std::span<std::uint8_t> memory;
  std::uint16_t status_port;
  long long columns;

  long long cells() const { return static_cast<long long>(memory.size() / 2); }
  // The result may be negative or past the end, and a column beyond the row's width runs into the
  // next row; callers clip it.
  long long cell(std::int16_t row, std::int16_t column) const { return (row - 1LL) * columns + (column - 1LL); }

  // Lets a retrace already under way go by, then waits for the next one.
  void wait_retrace() {
    while ((display.in_port(status_port) & 1) != 0) {
    }
    while ((display.in_port(status_port) & 1) == 0) {
    }
  }

  // Does no bounds check: the cell must already be clipped to 0 up to cells().
  std::uint8_t* at(long long cell) { return memory.data() + 2 * cell; }
};

// The mode picks the buffer, which gives both the memory segment and the status port to poll.
Screen current_screen() {
  platform::TextDisplay& display = platform::text_display();
  const platform::VideoMode mode = display.video_mode();
  const platform::TextBuffer buffer = platform::text_buffer_for(mode.mode);
  return Screen{display, display.segment(buffer.segment), buffer.status_port, mode.columns};
}

std::uint8_t low_byte(std::int16_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

// Writes `text` from cell `first` on, as one run with interrupts held off.
void put_text(Screen& screen, long long first, std::string_view text, std::uint8_t attr) {
  const long long n = static_cast<long long>(std::min(text.size(), max_text));
  // Characters before the start of memory are skipped, not shifted: with first at -3, writing
  // begins with the fourth character in cell 0.
  const long long from = std::clamp(-first, 0LL, n);
  // The lower bound is `from`, so a text wholly past the end gives an empty run. With 2000 cells
  // and first at 1998, two characters are written.
  const long long to = std::clamp(screen.cells() - first, from, n);
  screen.display.hold_interrupts();
  for (long long i = from; i < to; ++i) {
    screen.wait_retrace();
    std::uint8_t* cell = screen.at(first + i);
    cell[0] = static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
    cell[1] = attr;
  }
  screen.display.allow_interrupts();
}

// Visits the rectangle's cells that lie in text memory (and, for a block
// copy, whose word lies in the block), one run per row, a retrace wait before
// each. `access(cell, word)` gets the cell and the block word index.
template <typename Access>
void for_each_cell(std::int16_t row, std::int16_t column, std::int16_t height, std::int16_t width,
                   long long block_words, Access access) {
  // Also keeps the clamp below valid, whose upper bound is the width.
  if (height < 1 || width < 1) return;
  Screen screen = current_screen();
  const long long first = screen.cell(row, column);
  for (long long r = 0; r < height; ++r) {
    // Only the first cell uses the mode's columns. On a 40-column screen each further rectangle
    // row therefore lands two screen rows down.
    const long long start = first + r * rectangle_pitch;
    const long long word = r * width;
    // Start and word only grow from row to row, so no later row could fit either.
    if (start >= screen.cells() || word >= block_words) break;
    const long long from = std::clamp(-start, 0LL, static_cast<long long>(width));
    const long long to = std::min({static_cast<long long>(width), screen.cells() - start, block_words - word});
    // Skips on rather than stopping, since a row wholly before the memory may be followed by one
    // inside it: starts of -90 and -10 lead to 70.
    if (from >= to) continue;
    screen.display.hold_interrupts();
    for (long long c = from; c < to; ++c) {
      screen.wait_retrace();
      // The word index counts clipped cells too, so each cell keeps its place in the block.
      access(screen.at(start + c), static_cast<std::size_t>(word + c));
    }
    screen.display.allow_interrupts();
  }
}

// Above any word index a rectangle can reach, as 32767 x 32767 is about 2^30.
constexpr long long unlimited = 1LL << 40;

}  // namespace

void QPRINT(std::int16_t row, std::int16_t column, std::string_view text, std::int16_t attr) {
  if (text.empty()) return;
  Screen screen = current_screen();
  put_text(screen, screen.cell(row, column), text, low_byte(attr));
}

void QPRINTC(std::int16_t row, std::int16_t left, std::int16_t right, std::string_view text, std::int16_t attr) {
  if (text.empty()) return;
  // Only the low bytes count and their sum wraps: 250 and 10 make 260, then 4, so the middle is 2.
  const int middle = ((low_byte(left) + low_byte(right)) & 0xFF) / 2;
  const auto length = static_cast<int>(std::min(text.size(), max_text));
  // Cannot overflow 16 bits: the middle is at most 127 and half the length at most 16383. A
  // negative start moves the text back into the row above.
  const auto start = static_cast<std::int16_t>(middle - length / 2);
  Screen screen = current_screen();
  put_text(screen, screen.cell(row, start), text, low_byte(attr));
}

void QFILL(std::int16_t row, std::int16_t column, std::int16_t height, std::int16_t width, std::int16_t character,
           std::int16_t attr) {
  const std::uint8_t ch = low_byte(character);
  const std::uint8_t at = low_byte(attr);
  for_each_cell(row, column, height, width, unlimited, [ch, at](std::uint8_t* cell, std::size_t) {
    cell[0] = ch;
    cell[1] = at;
  });
}

void QATTR(std::int16_t row, std::int16_t column, std::int16_t height, std::int16_t width, std::int16_t attr) {
  const std::uint8_t at = low_byte(attr);
  for_each_cell(row, column, height, width, unlimited, [at](std::uint8_t* cell, std::size_t) { cell[1] = at; });
}

void QSAVE(std::int16_t row, std::int16_t column, std::int16_t height, std::int16_t width,
           std::span<std::int16_t> block) {
  for_each_cell(row, column, height, width, static_cast<long long>(block.size()),
                [block](std::uint8_t* cell, std::size_t word) {
                  // Character low, attribute high: 0x41 with 0x1F is stored as 0x1F41. Words of
                  // cells outside the memory keep what they held.
                  block[word] = static_cast<std::int16_t>(cell[0] | cell[1] << 8);
                });
}

// The height and width must be those of the save, as words are found by row times width; the
// position may differ.
void QREST(std::int16_t row, std::int16_t column, std::int16_t height, std::int16_t width,
           std::span<const std::int16_t> block) {
  for_each_cell(row, column, height, width, static_cast<long long>(block.size()),
                [block](std::uint8_t* cell, std::size_t word) {
                  // Taken as unsigned because attributes from 0x80 up make the stored word
                  // negative: -24767 is 0x9F41 again.
                  const auto value = static_cast<std::uint16_t>(block[word]);
                  cell[0] = static_cast<std::uint8_t>(value & 0xFF);
                  cell[1] = static_cast<std::uint8_t>(value >> 8);
                });
}

}  // namespace vantwin::video
