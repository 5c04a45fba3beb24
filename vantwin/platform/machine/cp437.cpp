// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cstdio>

#include <vantwin/platform/call_error.hpp>
#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/machine/utf8.hpp>

namespace vantwin::platform {
namespace {

// Glyphs of codes 0-31, then 127-255; 32-126 are ASCII.
// clang-format off
constexpr std::array<char32_t, 32> low_glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
// clang-format on

// clang-format off
constexpr std::array<char32_t, 129> high_glyphs = {
    0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

constexpr char32_t glyph(unsigned code) {
  if (code < 32) return low_glyphs[code];
  if (code < 127) return code;
  // The high table begins at code 127, so 127 reads index 0 and 255 reads index 128, its last.
  return high_glyphs[code - 127];
}

constexpr auto utf8_table = [] {
  std::array<utf8::Encoded, 256> t{};
  for (unsigned i = 0; i < 256; ++i) t[i] = utf8::encode(glyph(i));
  return t;
}();

struct Reverse {
  char32_t ch;
  std::uint8_t code;
};

// Sorted by character, for the keyboard's look-ups of non-ASCII input.
constexpr auto reverse_table = [] {
  std::array<Reverse, 161> t{};
  std::size_t n = 0;
  // Code 0 is left out because its glyph is the space, which unicode_to_cp437 answers with 32
  // before it looks here.
  for (unsigned i = 1; i < 32; ++i) t[n++] = {low_glyphs[i], static_cast<std::uint8_t>(i)};
  for (unsigned i = 127; i < 256; ++i) t[n++] = {high_glyphs[i - 127], static_cast<std::uint8_t>(i)};
  // The binary search in unicode_to_cp437 compares by `ch` as well; the two orders must stay the
  // same.
  std::sort(t.begin(), t.end(), [](Reverse a, Reverse b) { return a.ch < b.ch; });
  return t;
}();

}  // namespace

char32_t cp437_to_unicode(std::uint8_t code) { return glyph(code); }

std::string_view cp437_utf8(std::uint8_t code) { return utf8_table[code].view(); }

// Printable ASCII maps to itself; the rest is searched for in the sorted table. U+00E9 is found
// there with code 130. U+007F is outside the ASCII test and not in the table, which holds U+2302
// for code 127, so it gives none.
std::optional<std::uint8_t> unicode_to_cp437(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint8_t>(ch);
  auto it =
      std::lower_bound(reverse_table.begin(), reverse_table.end(), ch, [](Reverse r, char32_t c) { return r.ch < c; });
  // lower_bound stops at the first entry not below `ch`, which may be a different character, hence
  // the comparison.
  if (it != reverse_table.end() && it->ch == ch) return it->code;
  return std::nullopt;
}

std::string utf8_to_cp437(std::string_view text) { return to_cp437(text, '?').bytes; }

// Feeds the decoder byte by byte and adds one code for each finished character or malformed
// sequence. `start` follows the lead byte so that a failure is reported where its character began,
// not where it was noticed.
Cp437Text to_cp437(std::string_view utf8, std::uint8_t replacement) {
  Cp437Text out;
  out.bytes.reserve(utf8.size());
  utf8::Decoder decoder;
  std::size_t start = 0;  // where the character being read began
  auto missing = [&out, replacement, &start](char32_t ch) {
    // Only the first failure is recorded, later ones are just counted. In "aЖbЖ" the result is
    // unconverted 2, first_at 1 and first U+0416.
    if (out.unconverted++ == 0) out.first_at = start, out.first = ch;
    out.bytes += static_cast<char>(replacement);
  };
  auto take = [&](utf8::Decoder::Result r) {
    if (r.status == utf8::Decoder::Status::done) {
      // ASCII, controls included, is code page 437 as it stands.
      const auto code =
          r.ch < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(r.ch)) : unicode_to_cp437(r.ch);
      // Both arms are void, as the conditional operator needs matching types here.
      code ? void(out.bytes += static_cast<char>(*code)) : missing(r.ch);
    } else if (r.status != utf8::Decoder::Status::pending) {
      // 0 can stand for a malformed sequence because a real U+0000 is ASCII and is converted
      // above, so it never reaches `missing`.
      missing(0);
    }
  };
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(utf8[i]);
    if (!decoder.inside()) start = i;
    const auto r = decoder.feed(byte);
    take(r);
    // The byte that cut a sequence short is not part of it. The broken sequence has been counted
    // at its old start, and the byte is now fed again as the start of the next character: C3 41
    // gives one replacement, then 'A'.
    if (r.status == utf8::Decoder::Status::cut) {
      start = i;
      take(decoder.feed(byte));
    }
  }
  // The text ended in the middle of a character, which no further byte will report; it counts as
  // one malformed sequence.
  if (decoder.inside()) missing(0);
  return out;
}

std::string cp437_or_error(std::string_view utf8, const char* routine) {
  Cp437Text converted = to_cp437(utf8);
  // A member of a local is not moved by a plain return, so the move is spelled out to save a copy.
  if (converted.unconverted == 0) return std::move(converted.bytes);
  char what[96];
  if (converted.first != 0)
    std::snprintf(what, sizeof what, "U+%04X at byte %zu has no code in code page 437",
                  static_cast<unsigned>(converted.first), converted.first_at);
  else
    std::snprintf(what, sizeof what, "the bytes at %zu are not UTF-8", converted.first_at);
  throw CallError(Fault::not_cp437, routine, what);
}

}  // namespace vantwin::platform
