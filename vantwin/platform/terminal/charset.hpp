// SPDX-License-Identifier: MIT
#pragma once
// The locale's character set, the one the terminal shows and types in:
// named as setlocale(LC_CTYPE, "") would take it from the environment,
// converted with glibc's iconv.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vantwin/platform/machine/utf8.hpp>

namespace vantwin::platform::charset {

// The character set of the locale the environment names (LC_ALL, LC_CTYPE,
// LANG), as nl_langinfo(CODESET) gives it; the process's own locale is
// left as it is.
std::string from_environment();

bool is_utf8(std::string_view codeset);

// Each of `chars` as one byte of `codeset`, where the set has it as one
// byte (none for a set iconv does not know).
std::vector<std::optional<char>> single_bytes(std::string_view codeset, std::span<const char32_t> chars);

// Typed text in a character set, a byte at a time, with the statuses of the
// UTF-8 decoder.
class Decoder {
 public:
  using Status = utf8::Decoder::Status;
  using Result = utf8::Decoder::Result;

  // UTF-8.
  Decoder();
  explicit Decoder(std::string_view codeset);
  ~Decoder();
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;

  Result feed(std::uint8_t byte);
  // Drops a character cut short.
  void reset();

 private:
  struct Converter;
  utf8::Decoder utf8_;
  std::unique_ptr<Converter> converter_;  // other sets than UTF-8
};

}  // namespace vantwin::platform::charset
