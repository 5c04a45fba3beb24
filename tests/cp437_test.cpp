// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/machine/utf8.hpp>

namespace platform = vantwin::platform;

namespace {

// Checks the conversions between code page 437 and UTF-8 in both directions, then the UTF-8
// encoder against the decoder, including input that is malformed or has no glyph.
TEST(Cp437, EveryGlyphRoundTripsThroughUtf8) {
  for (int code = 0; code < 256; ++code) {
    const std::string utf8(platform::cp437_utf8(static_cast<std::uint8_t>(code)));
    const std::string back = platform::utf8_to_cp437(utf8);
    // 0 shows as a space, which is code 32.
    EXPECT_EQ(back, std::string(1, static_cast<char>(code == 0 ? 32 : code))) << code;
  }
}

// A bad sequence gives one '?' however many bytes it had, as with the three of the surrogate,
// while the '(' that breaks off \xc3 is kept as a character.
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
  for (char32_t c : {U'A', U'é', U'═', U'😀'}) {
    platform::utf8::Decoder decoder;
    platform::utf8::Decoder::Result r{};
    const auto encoded = platform::utf8::encode(c);
    // Only the last byte's result is kept, so done must come exactly at the end of one to four
    // bytes.
    for (char b : encoded.view()) r = decoder.feed(static_cast<std::uint8_t>(b));
    EXPECT_EQ(r.status, platform::utf8::Decoder::Status::done);
    EXPECT_EQ(r.ch, c);
  }
}

}  // namespace
