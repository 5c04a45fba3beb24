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

// Objects that are called, not functions, as the window routines' checked
// forms are (windows/checked.hpp): with `using namespace` of both this
// namespace and vantwin::video, a call of QPRINT does not compile.
namespace calls {
struct QPrint {
  VANTWIN_EXPORT void operator()(int row, int column, std::string_view text, int attr) const;
};
struct QPrintC {
  VANTWIN_EXPORT void operator()(int row, int left, int right, std::string_view text, int attr) const;
};
struct QFill {
  VANTWIN_EXPORT void operator()(int row, int column, int height, int width, int character, int attr) const;
};
struct QAttr {
  VANTWIN_EXPORT void operator()(int row, int column, int height, int width, int attr) const;
};
struct QSave {
  VANTWIN_EXPORT void operator()(int row, int column, int height, int width, std::span<std::int16_t> block) const;
};
struct QRest {
  VANTWIN_EXPORT void operator()(int row, int column, int height, int width, std::span<const std::int16_t> block) const;
};
}  // namespace calls

inline constexpr calls::QPrint QPRINT{};
inline constexpr calls::QPrintC QPRINTC{};
inline constexpr calls::QFill QFILL{};
inline constexpr calls::QAttr QATTR{};
inline constexpr calls::QSave QSAVE{};
inline constexpr calls::QRest QREST{};

}  // namespace vantwin::video::checked
