// SPDX-License-Identifier: MIT
#pragma once
// Keys from a byte stream: code page 437 characters from ASCII and the
// locale's character set (UTF-8 or another), the four editing keys of the
// line input, and everything else (arrows, function keys, mouse reports)
// consumed and ignored. Esc starts a sequence only when [ or O follows;
// before any other byte it is the Esc key, and that byte counts as typed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vantwin/platform/runtime/keys.hpp>
#include <vantwin/platform/terminal/charset.hpp>

namespace vantwin::platform {

// The keys one byte completes: none, one, or two (Esc, then the byte's own).
class Keys {
 public:
  void push(Key key) { keys_[count_++] = key; }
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
  // Typed in `codeset` (a locale's CODESET).
  explicit KeyDecoder(std::string_view codeset) : text_(codeset) {}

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
  enum class State { ground, escape, csi, ss3, mouse, text };
  std::optional<Key> ground(std::uint8_t byte);
  std::optional<Key> csi(std::uint8_t byte);
  std::optional<Key> text(std::uint8_t byte);

  State state_ = State::ground;
  std::string params_;
  bool intermediate_ = false;  // of a CSI sequence
  int remaining_ = 0;          // of a mouse report
  charset::Decoder text_;
};

// How long to wait after an Esc for the rest of a sequence, in
// milliseconds: ESCDELAY as ncurses reads it (a whole number, 0 to 10000),
// else our short default, 30.
int esc_delay_ms(const char* escdelay);

// One step of reading keys from `fd`: a wait for a byte (the decoder's wait
// inside a sequence or a character, else `idle_ms`, -1 for as long as it
// takes), then the keys it completes, or those a timeout gives.
struct KeyStep {
  enum class What { byte, timed_out, interrupted, ended };
  What what = What::ended;
  std::uint8_t byte = 0;
  Keys keys;
};
KeyStep read_key_step(int fd, KeyDecoder& decoder, int esc_delay_ms, int idle_ms);

}  // namespace vantwin::platform
