// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "tests/ibm437.hpp"
#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/machine/utf8.hpp>

namespace platform = vantwin::platform;

namespace {

// Checks the code page 437 tables in both directions, and the UTF-8 encoder and decoder beside
// them. Expected glyphs come from the test helpers, and this function spells them in UTF-8
// independently of the library under test. It covers one to three bytes, so its argument must lie
// below U+10000.
std::string utf8_of(char32_t c) {
  const auto byte = [](char32_t v) { return static_cast<char>(v); };
  if (c < 0x80) return {byte(c)};
  if (c < 0x800) return {byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F))};
  // For U+2550: 0xE0 | 2, 0x80 | 0x15 and 0x80 | 0x10 give E2 95 90.
  return {byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))};
}

// Every code against the C library's IBM437 conversion; the codes it takes
// as control characters (0-31, 127) against the PC's screen glyphs instead.
TEST(Cp437, EveryCodeShowsAsTheCLibrarysIbm437) {
  const auto converted = testing_support::iconv_ibm437();
  const auto reference = testing_support::ibm437_glyphs();
  if (!converted || !reference) GTEST_SKIP() << "this C library has no IBM437 conversion (iconv)";
  // An int, since a std::uint8_t counter would wrap from 255 to 0 and never end the loop.
  for (int code = 0; code < 256; ++code) {
    const char32_t by_iconv = (*converted)[static_cast<std::size_t>(code)];
    EXPECT_EQ(code < 32 || code == 127, by_iconv < 0x20 || by_iconv == 0x7F) << code << ": a control for iconv?";
    const auto c = static_cast<std::uint8_t>(code);
    const char32_t glyph = (*reference)[c];
    EXPECT_EQ(platform::cp437_to_unicode(c), glyph) << code;
    EXPECT_EQ(platform::cp437_utf8(c), utf8_of(glyph)) << code;
    // Back from the glyph: 0 shows as a space, which is code 32.
    EXPECT_EQ(platform::unicode_to_cp437(glyph), code == 0 ? 32 : code) << code;
    EXPECT_EQ(platform::utf8_to_cp437(utf8_of(glyph)), std::string(1, static_cast<char>(code == 0 ? 32 : code)))
        << code;
  }
}

// One "?" replaces a whole character without a glyph, be it three or four bytes long. In malformed
// input, a byte that breaks a sequence is still read itself: C3 followed by "(" gives "?(".
TEST(Cp437, Utf8TextAsCodePage437Bytes) {
  struct Case {
    const char* name;
    std::string utf8, cp437;
  } cases[] = {
      {"ASCII, controls included", "A b\t\r\n~", "A b\t\r\n~"},
      {"accents and frames", "é═║", "\x82\xcd\xba"},
      {"no such glyph", "€x😀", "?x?"},
      {"malformed", "\xc3(\xff\xc0\xaf", "?(???"},
      {"cut short at the end", "ab\xe2\x95", "ab?"},
      {"a surrogate", "\xed\xa0\x80", "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::utf8_to_cp437(c.utf8), c.cp437) << c.name;
}

TEST(Utf8, EncodesEveryLength) {
  // One character for each length from one to four bytes.
  for (char32_t c : {U'A', U'é', U'═', U'😀'}) {
    platform::utf8::Decoder decoder;
    platform::utf8::Decoder::Result r{};
    const auto encoded = platform::utf8::encode(c);
    // Each byte overwrites `r`, so the checks below see the result of the last one.
    for (char b : encoded.view()) r = decoder.feed(static_cast<std::uint8_t>(b));
    EXPECT_EQ(r.status, platform::utf8::Decoder::Status::done);
    EXPECT_EQ(r.ch, c);
  }
}

}  // namespace
