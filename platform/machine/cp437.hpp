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
// page 437 lacks and for each malformed sequence.
VANTWIN_EXPORT std::string utf8_to_cp437(std::string_view text);

}  // namespace vantwin::platform
