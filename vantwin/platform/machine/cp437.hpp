// SPDX-License-Identifier: MIT
#pragma once
// Code page 437: the character set of the text adapter. Every cell holds one
// of these codes; the terminal shows them as Unicode.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vantwin/export.hpp>

namespace vantwin::platform {

// The Unicode character that shows code `code` (0 shows as a space; 1-31 and
// 127 as their screen glyphs, not as control characters).
VANTWIN_EXPORT char32_t cp437_to_unicode(std::uint8_t code);

// The same glyph encoded as UTF-8 (1 to 3 bytes).
VANTWIN_EXPORT std::string_view cp437_utf8(std::uint8_t code);

// The code whose glyph is `ch`, if code page 437 has it. Control characters
// (U+0000-U+001F, U+007F) have no code: they are keys, not glyphs.
VANTWIN_EXPORT std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);

// UTF-8 text as the code page 437 bytes the primitives and WINPRINT take:
// ASCII as it stands, every other character as its code, '?' for one code
// page 437 lacks and for each malformed sequence (to_cp437 says which).
VANTWIN_EXPORT std::string utf8_to_cp437(std::string_view text);

// The glyph the UTF-8 forms of the text routines put for a character code
// page 437 lacks: 254, ■, which no text of the old modules holds by chance
// the way it holds '?'.
inline constexpr std::uint8_t cp437_replacement = 0xFE;

// UTF-8 text converted, and what of it could not be.
struct Cp437Text {
  std::string bytes;            // one code per character; `replacement` where none
  std::size_t unconverted = 0;  // characters code page 437 lacks, and malformed sequences
  std::size_t first_at = 0;     // byte offset in the UTF-8 text of the first of them
  char32_t first = 0;           // that character (0 for a malformed sequence)
};
VANTWIN_EXPORT Cp437Text to_cp437(std::string_view utf8, std::uint8_t replacement = cp437_replacement);

// The conversion, or error 5 (CallError, not_cp437) for `routine` naming the
// first character that has no code, or the first malformed byte.
VANTWIN_EXPORT std::string cp437_or_error(std::string_view utf8, const char* routine);

// UTF-8 text for the UTF-8 forms of the text routines (WINPRINT(2,
// u8"═ Übersicht ═"), or Utf8(a std::string holding UTF-8)).
struct Utf8 {
  std::string_view text;
  explicit Utf8(std::string_view utf8) : text(utf8) {}
  Utf8(std::u8string_view utf8) : text(reinterpret_cast<const char*>(utf8.data()), utf8.size()) {}
  Utf8(const char8_t* utf8) : Utf8(std::u8string_view(utf8)) {}
};

}  // namespace vantwin::platform
