// SPDX-License-Identifier: MIT
#pragma once
// Keys from a byte stream: code page 437 characters from ASCII and the
// locale's character set (UTF-8 or another), the controls, and the escape
// sequences of the key table (key_table.hpp) as the PC keys they stand
// for; sequences it lacks (mouse reports, unknown keys) are consumed and
// give no key. Esc starts a sequence only when [ or O follows; before any
// other byte it is an Esc the key carries (Key::escaped: Alt to INKEY, the
// Esc key and then the key to the line input).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vantwin/platform/runtime/keys.hpp>
#include <vantwin/platform/terminal/charset.hpp>
#include <vantwin/platform/terminal/key_table.hpp>

namespace vantwin::platform {

// The keys one byte completes: none, one, or two (an Esc, then another).
class Keys {
 public:
  void push(Key key) {
    if (count_ < keys_.size()) keys_[count_++] = key;
  }
  const Key* begin() const { return keys_.data(); }
  const Key* end() const { return keys_.data() + count_; }
  std::size_t size() const { return count_; }

 private:
  std::array<Key, 2> keys_{};
  std::size_t count_ = 0;
};

class KeyDecoder {
 public:
  // Typed in UTF-8.
  KeyDecoder() = default;
  // Typed in `codeset` (a locale's CODESET), sequences read in `dialect`.
  explicit KeyDecoder(std::string_view codeset, KeyDialect dialect = KeyDialect::common);

  // One byte of input; the keys it completes.
  Keys feed(std::uint8_t byte);
  // Nothing followed within the wait: a lone Esc is the Esc key, and a
  // sequence or a character cut short is dropped.
  std::optional<Key> timeout();
  // Inside an escape sequence or a character of several bytes.
  bool waiting() const { return state_ != State::ground; }
  // How long to wait for the rest: the Esc wait inside a sequence; inside a
  // character at least 100 ms, since its bytes come in one write but a slow
  // link may split them (and an Esc wait of 0 must not drop them).
  int wait_ms(int esc_delay_ms) const;

 private:
  enum class State { ground, escape, csi, ss3, linux_fn, mouse, text };
  std::optional<Key> ground(std::uint8_t byte, bool escaped);
  void escape(Keys& keys, std::uint8_t byte);
  void csi(Keys& keys, std::uint8_t byte);
  void ss3(Keys& keys, std::uint8_t byte);
  void linux_fn(Keys& keys, std::uint8_t byte);
  void text(Keys& keys, std::uint8_t byte);
  void cut(Keys& keys, std::uint8_t byte);
  void complete(Keys& keys);
  void drop(Keys& keys);
  void collect(std::uint8_t byte);

  State state_ = State::ground;
  std::string sequence_;       // after the Esc: introducer, parameters, final
  bool intermediate_ = false;  // of a CSI sequence
  bool prefix_ = false;        // an Esc came before the sequence's own
  bool text_escaped_ = false;  // an Esc came before the character
  int remaining_ = 0;          // of a mouse report
  bool meta_8bit_ = false;     // ASCII: a byte from 128 up is Alt and its low 7 bits
  KeyDialect dialect_ = KeyDialect::common;
  charset::Decoder text_;
};

// How long to wait after an Esc for the rest of a sequence, in
// milliseconds: ESCDELAY as ncurses reads it (a whole number, 0 to 10000),
// else our short default, 30.
int esc_delay_ms(const char* escdelay);

}  // namespace vantwin::platform
