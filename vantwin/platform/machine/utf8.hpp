// SPDX-License-Identifier: MIT
#pragma once
// UTF-8, the one encoder and decoder of the house: code page 437 glyphs go
// out to terminals in it, and typed keys and library text come in in it.
#include <array>
#include <cstdint>
#include <string_view>

namespace vantwin::platform::utf8 {

// One character encoded: 1 to 4 bytes.
struct Encoded {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
  constexpr std::string_view view() const { return {bytes.data(), size}; }
};

constexpr Encoded encode(char32_t c) {
  Encoded e;
  auto put = [&e](char32_t b) { e.bytes[e.size++] = static_cast<char>(b); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return e;
}

// Decodes a byte at a time, strictly: overlong forms, surrogates and code
// points past U+10FFFF are invalid.
class Decoder {
 public:
  enum class Status {
    pending,  // inside a character
    done,     // `ch` is complete
    invalid,  // the bytes so far make no character and are dropped
    cut,      // a character cut short and dropped: feed this byte again
  };
  struct Result {
    Status status;
    char32_t ch = 0;
  };
  Result feed(std::uint8_t byte);
  bool inside() const { return remaining_ > 0; }
  void reset() { remaining_ = 0; }

 private:
  int remaining_ = 0;
  int length_ = 0;
  char32_t code_point_ = 0;
};

}  // namespace vantwin::platform::utf8
