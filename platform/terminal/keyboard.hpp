#pragma once
// Keys from a byte stream: code page 437 characters from ASCII and UTF-8,
// the four editing keys of the line input, and everything else (arrows,
// function keys, Alt combinations, mouse reports) consumed and ignored.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/keys.hpp"

namespace platform {

class KeyDecoder {
 public:
  // One byte of input; the key it completes, if any.
  std::optional<Key> feed(std::uint8_t byte);
  // Nothing followed within the Esc timeout: a lone Esc is the Esc key, and
  // a sequence cut short is dropped.
  std::optional<Key> timeout();
  // Inside an escape sequence or a UTF-8 character.
  bool waiting() const { return state_ != State::ground; }

 private:
  enum class State { ground, escape, escape_intermediate, csi, ss3, mouse, utf8 };
  std::optional<Key> ground(std::uint8_t byte);
  std::optional<Key> csi(std::uint8_t byte);
  std::optional<Key> utf8(std::uint8_t byte);

  State state_ = State::ground;
  std::string params_;
  bool intermediate_ = false;
  int remaining_ = 0;  // mouse bytes, or UTF-8 continuation bytes
  int length_ = 0;     // of the UTF-8 character
  char32_t code_point_ = 0;
};

}  // namespace platform
