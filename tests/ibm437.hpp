// SPDX-License-Identifier: MIT
#pragma once
// Code page 437 as the tests expect it, from sources apart from the library's
// own table, so that a wrong glyph there shows here: the C library's IBM437
// conversion (iconv) for the printable codes, and the IBM PC's screen glyphs
// for the codes that conversion takes as control characters.
#include <iconv.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace testing_support {

// What codes 1-31 show on the PC's screen (iconv gives C0 controls for them).
inline constexpr std::u32string_view pc_control_glyphs = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
// Code 127 shows as a house (iconv gives DEL); code 0 as a blank cell.
inline constexpr char32_t pc_house = U'⌂';
static_assert(pc_control_glyphs.size() == 31);

// Each code as iconv converts it from IBM437, or nothing when this C library
// has no such conversion (its gconv modules not installed).
inline std::optional<std::array<char32_t, 256>> iconv_ibm437() {
  const iconv_t cd = ::iconv_open("UTF-32LE", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::array<char, 256> in{};
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<char>(i);
  std::array<unsigned char, 4 * 256> out{};
  char* in_at = in.data();
  char* out_at = reinterpret_cast<char*>(out.data());
  std::size_t in_left = in.size(), out_left = out.size();
  const std::size_t done = ::iconv(cd, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || in_left != 0 || out_left != 0) return std::nullopt;
  std::array<char32_t, 256> glyphs{};
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    glyphs[i] = static_cast<char32_t>(out[4 * i] | out[4 * i + 1] << 8 | out[4 * i + 2] << 16 | out[4 * i + 3] << 24);
  return glyphs;
}

// What each code shows as: iconv's character, except where iconv gives a
// control character, there the PC's screen glyph. Nothing without iconv's
// IBM437.
inline std::optional<std::array<char32_t, 256>> ibm437_glyphs() {
  auto glyphs = iconv_ibm437();
  if (!glyphs) return std::nullopt;
  (*glyphs)[0] = U' ';
  for (std::size_t i = 1; i < 32; ++i) (*glyphs)[i] = pc_control_glyphs[i - 1];
  (*glyphs)[127] = pc_house;
  return glyphs;
}

}  // namespace testing_support
