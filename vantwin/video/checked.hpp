// SPDX-License-Identifier: MIT
#pragma once
// The six primitives in checked form: `int` parameters, each checked to fit
// (rows, columns and sizes 16 bits, characters and attributes 0-255), and an
// error (platform::CallError) where the faithful primitive would skip cells
// or do nothing: a height or width below 1, a cell outside the 80x25 page,
// a block shorter than height x width. Text is code page 437 bytes, as the
// primitives take it. Nothing is written when they throw.
#include <cstdint>
#include <span>
#include <string_view>

#include <vantwin/export.hpp>
#include <vantwin/platform/call_error.hpp>

namespace vantwin::video::checked {

VANTWIN_EXPORT void QPRINT(int row, int column, std::string_view text, int attr);
VANTWIN_EXPORT void QPRINTC(int row, int left, int right, std::string_view text, int attr);
VANTWIN_EXPORT void QFILL(int row, int column, int height, int width, int character, int attr);
VANTWIN_EXPORT void QATTR(int row, int column, int height, int width, int attr);
VANTWIN_EXPORT void QSAVE(int row, int column, int height, int width, std::span<std::int16_t> block);
VANTWIN_EXPORT void QREST(int row, int column, int height, int width, std::span<const std::int16_t> block);

}  // namespace vantwin::video::checked
