// SPDX-License-Identifier: MIT
#include <string>

#include <vantwin/platform/page.hpp>
#include <vantwin/video/checked.hpp>
#include <vantwin/video/primitives.hpp>

namespace vantwin::video::checked {
namespace {

using platform::CallError;
using platform::checked_i16;
using platform::checked_range;
using platform::Fault;

// Turns plain int arguments into the 16-bit ones the video primitives take, and throws before a
// primitive is called if a value or a cell is out of range. Each call object narrows its numbers
// first, then works out the first and last cell it would touch as offsets from the page's top
// left. Rectangles share one check for this, and the two block calls also compare the block's
// size. Only then does the primitive of the same name run.
std::int16_t byte_value(int value, const char* routine, const char* parameter) {
  return static_cast<std::int16_t>(checked_range(value, 0, 255, routine, parameter));
}

// A cell by its offset on the 80-column page, as "row 26, column 1" (rows
// past the page's ends counted on as the offsets run).
std::string position(long long offset) {
  // Division rounds toward zero, so negative offsets need their own form to round down: offset -1
  // gives row index -1, shown as row 0, column 80.
  const long long row = offset >= 0 ? offset / platform::page_columns : -((-offset - 1) / platform::page_columns) - 1;
  return "row " + std::to_string(row + 1) + ", column " + std::to_string(offset - row * platform::page_columns + 1);
}

// Cells first to last by the primitives' own formula, on the 80-column page.
void within_page(long long first, long long last, const char* routine, const char* what) {
  // Testing the two ends is enough because callers pass first no greater than last. A run over the
  // right edge is accepted: five characters from row 1, column 79 take offsets 78 to 82.
  if (first < 0 || last >= platform::page_cells)
    throw CallError(
        Fault::off_screen, routine,
        std::string(what) + " runs from " + position(first) + " to " + position(last) + ", off the 80x25 page");
}

// Rows and columns count from 1, so row 25, column 80 is offset 1999.
long long cell(int row, int column) { return (row - 1LL) * platform::page_columns + (column - 1LL); }

struct Rectangle {
  std::int16_t row, column, height, width;
};

Rectangle rectangle(int row, int column, int height, int width, const char* routine) {
  const Rectangle r{checked_i16(row, routine, "row"), checked_i16(column, routine, "column"),
                    checked_i16(height, routine, "height"), checked_i16(width, routine, "width")};
  // This must come before the page check, which relies on the last cell not lying before the
  // first.
  if (r.height < 1 || r.width < 1)
    throw CallError(Fault::too_small, routine,
                    "a rectangle of height " + std::to_string(r.height) + " and width " + std::to_string(r.width) +
                        " has no cells (1x1 at least)");
  const long long first = cell(r.row, r.column);
  // The last cell is the bottom right one: 2x2 at row 24, column 79 runs from 1918 to 1999 and
  // just fits.
  within_page(first, first + (r.height - 1LL) * platform::page_columns + r.width - 1, routine, "the rectangle");
  return r;
}

void block_holds(std::size_t size, const Rectangle& r, const char* routine) {
  // Both sizes are at least 1 once rectangle() has returned, so the casts cannot wrap.
  const auto cells = static_cast<std::size_t>(r.height) * static_cast<std::size_t>(r.width);
  if (size < cells)
    throw CallError(Fault::block_too_small, routine,
                    "the block holds " + std::to_string(size) + " words, the rectangle " + std::to_string(cells));
}

}  // namespace

void calls::QPrint::operator()(int row, int column, std::string_view text, int attr) const {
  const std::int16_t r = checked_i16(row, "QPRINT", "row"), c = checked_i16(column, "QPRINT", "column");
  const std::int16_t a = byte_value(attr, "QPRINT", "attribute");
  // An empty text has no last cell; at row 1, column 1 the formula would give -1 and throw for
  // nothing.
  if (!text.empty())
    within_page(cell(r, c), cell(r, c) + static_cast<long long>(text.size()) - 1, "QPRINT", "the text");
  video::QPRINT(r, c, text, a);
}

void calls::QPrintC::operator()(int row, int left, int right, std::string_view text, int attr) const {
  const std::int16_t r = checked_i16(row, "QPRINTC", "row");
  const auto l = static_cast<std::int16_t>(checked_range(left, 0, 255, "QPRINTC", "left"));
  const auto rt = static_cast<std::int16_t>(checked_range(right, 0, 255, "QPRINTC", "right"));
  const std::int16_t a = byte_value(attr, "QPRINTC", "attribute");
  // The same centring as the primitive's, including the sum's wrap at 256: 1 and 80 give middle
  // 40, so ten characters start at column 35 and end at 44.
  const long long start = ((l + rt) % 256) / 2 - static_cast<long long>(text.size() / 2);
  if (!text.empty())
    within_page(cell(r, 1) + start - 1, cell(r, 1) + start + static_cast<long long>(text.size()) - 2, "QPRINTC",
                "the text");
  video::QPRINTC(r, l, rt, text, a);
}

void calls::QFill::operator()(int row, int column, int height, int width, int character, int attr) const {
  const Rectangle r = rectangle(row, column, height, width, "QFILL");
  // Both bytes are checked while the arguments are evaluated, so a bad one throws before any cell
  // is filled.
  video::QFILL(r.row, r.column, r.height, r.width, byte_value(character, "QFILL", "character"),
               byte_value(attr, "QFILL", "attribute"));
}

void calls::QAttr::operator()(int row, int column, int height, int width, int attr) const {
  const Rectangle r = rectangle(row, column, height, width, "QATTR");
  video::QATTR(r.row, r.column, r.height, r.width, byte_value(attr, "QATTR", "attribute"));
}

void calls::QSave::operator()(int row, int column, int height, int width, std::span<std::int16_t> block) const {
  const Rectangle r = rectangle(row, column, height, width, "QSAVE");
  // A longer block passes, and its extra words are left alone.
  block_holds(block.size(), r, "QSAVE");
  video::QSAVE(r.row, r.column, r.height, r.width, block);
}

void calls::QRest::operator()(int row, int column, int height, int width, std::span<const std::int16_t> block) const {
  const Rectangle r = rectangle(row, column, height, width, "QREST");
  block_holds(block.size(), r, "QREST");
  video::QREST(r.row, r.column, r.height, r.width, block);
}

}  // namespace vantwin::video::checked
