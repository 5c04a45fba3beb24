// SPDX-License-Identifier: MIT
#pragma once
// The six direct video primitives: text, fills, attribute paints and cell
// block copies straight in the adapter's text memory, one cell per retrace.
//
// Positions count from 1; cell = (row - 1) * columns + (column - 1), and each
// further row of a rectangle starts 80 cells after the one above. Of a
// character or attribute only the low byte counts. Nothing is clipped to the
// screen; a cell outside the adapter's text memory, or a block word past the
// end of the block, is skipped, and a height or width below 1 does nothing.
#include <cstdint>
#include <span>
#include <string_view>

#include <vantwin/export.hpp>

namespace vantwin::video {

// The text into consecutive cells from (row, column), every cell in `attr`.
VANTWIN_EXPORT void QPRINT(std::int16_t row, std::int16_t column, std::string_view text, std::int16_t attr);

// The text on `row`, centred on floor(((left + right) mod 256) / 2).
VANTWIN_EXPORT void QPRINTC(std::int16_t row, std::int16_t left, std::int16_t right, std::string_view text,
                            std::int16_t attr);

// Every cell of the rectangle set to `character` in `attr`.
VANTWIN_EXPORT void QFILL(std::int16_t row, std::int16_t column, std::int16_t height, std::int16_t width,
                          std::int16_t character, std::int16_t attr);

// Every cell of the rectangle given `attr`; the characters stay.
VANTWIN_EXPORT void QATTR(std::int16_t row, std::int16_t column, std::int16_t height, std::int16_t width,
                          std::int16_t attr);

// The rectangle's cells into `block`, row by row, one word per cell
// (character in the low byte, attribute in the high byte).
VANTWIN_EXPORT void QSAVE(std::int16_t row, std::int16_t column, std::int16_t height, std::int16_t width,
                          std::span<std::int16_t> block);

// The words of `block` back into the rectangle's cells, in QSAVE's order.
VANTWIN_EXPORT void QREST(std::int16_t row, std::int16_t column, std::int16_t height, std::int16_t width,
                          std::span<const std::int16_t> block);

}  // namespace vantwin::video
