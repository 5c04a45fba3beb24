// SPDX-License-Identifier: MIT
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/terminal/keyboard.hpp>

namespace vantwin::platform {
namespace {

constexpr std::uint8_t esc = 0x1B;
// More parameter bytes than any key's sequence holds (CSI 1;5D, mouse
// reports): the rest of a runaway sequence is read and dropped.
constexpr std::size_t max_params = 32;

Key character(std::uint8_t code) { return {KeyKind::character, code}; }

// The C0 controls: CR, LF, BS, Esc, CAN, SUB ...
bool is_control(std::uint8_t byte) { return byte < 0x20; }

}  // namespace

Keys KeyDecoder::feed(std::uint8_t byte) {
  Keys keys;
  auto put = [&keys](std::optional<Key> key) {
    if (key) keys.push(*key);
  };
  switch (state_) {
    case State::ground: put(ground(byte)); break;
    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
        params_.clear();
        intermediate_ = false;
      } else if (byte == 'O') {
        state_ = State::ss3;
      } else {
        // Esc typed, then a key of its own (another Esc starts afresh).
        state_ = State::ground;
        keys.push(Key{KeyKind::escape});
        put(ground(byte));
      }
      break;
    case State::csi: put(csi(byte)); break;
    case State::ss3:
      state_ = State::ground;
      if (is_control(byte)) {
        put(ground(byte));  // the sequence is dropped, the control acts as itself
      } else if (byte == 'D') {
        keys.push(Key{KeyKind::left});
      }
      break;
    case State::mouse:
      if (--remaining_ == 0) state_ = State::ground;
      break;
    case State::text: put(text(byte)); break;
  }
  return keys;
}

std::optional<Key> KeyDecoder::ground(std::uint8_t byte) {
  if (byte == esc) {
    state_ = State::escape;
    return std::nullopt;
  }
  if (byte == 13 || byte == 10) return Key{KeyKind::enter};
  if (byte == 8 || byte == 127) return Key{KeyKind::backspace};
  if (byte < 0x20) return std::nullopt;
  if (byte < 0x7F) return character(byte);
  state_ = State::text;  // a character beyond ASCII, in the locale's set
  return text(byte);
}

std::optional<Key> KeyDecoder::text(std::uint8_t byte) {
  using Status = charset::Decoder::Status;
  const auto r = text_.feed(byte);
  if (r.status == Status::pending) return std::nullopt;
  state_ = State::ground;
  if (r.status == Status::cut) return ground(byte);  // the character is dropped, the byte counts afresh
  if (r.status != Status::done) return std::nullopt;
  if (auto code = unicode_to_cp437(r.ch)) return character(*code);
  return std::nullopt;
}

std::optional<Key> KeyDecoder::csi(std::uint8_t byte) {
  if (byte >= 0x30 && byte <= 0x3F) {
    if (params_.size() < max_params) params_ += static_cast<char>(byte);
    return std::nullopt;
  }
  if (byte >= 0x20 && byte <= 0x2F) {
    intermediate_ = true;
    return std::nullopt;
  }
  // A control inside a sequence acts as itself (ECMA-48): the sequence is
  // dropped and the control is a key (Enter, Backspace, a new Esc ...);
  // CAN and SUB, which cancel it, are no keys.
  if (is_control(byte)) {
    state_ = State::ground;
    return ground(byte);
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::ground;
    if (byte == 'D' && !intermediate_ && (params_.empty() || params_ == "1")) return Key{KeyKind::left};
    if (byte == 'M' && !intermediate_ && params_.empty()) {
      state_ = State::mouse;  // X10 mouse report: three raw bytes follow
      remaining_ = 3;
    }
    return std::nullopt;
  }
  if (byte >= 0x80) state_ = State::ground;  // no sequence holds one: cancelled
  return std::nullopt;
}

std::optional<Key> KeyDecoder::timeout() {
  const bool lone_escape = state_ == State::escape;
  state_ = State::ground;
  text_.reset();
  if (lone_escape) return Key{KeyKind::escape};
  return std::nullopt;
}

int esc_delay_ms(const char* escdelay) {
  constexpr int default_ms = 30;
  constexpr int longest_ms = 10000;  // ncurses' own limit
  if (escdelay == nullptr) return default_ms;
  const std::string_view text = escdelay;
  int ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || ms < 0 || ms > longest_ms)
    return default_ms;
  return ms;
}

int KeyDecoder::wait_ms(int esc_delay_ms) const {
  constexpr int character_wait_ms = 100;
  return state_ == State::text ? std::max(esc_delay_ms, character_wait_ms) : esc_delay_ms;
}

KeyStep read_key_step(int fd, KeyDecoder& decoder, int esc_delay_ms, int idle_ms) {
  pollfd p{fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, decoder.waiting() ? decoder.wait_ms(esc_delay_ms) : idle_ms);
  KeyStep step{};
  if (ready < 0) {
    step.what = errno == EINTR ? KeyStep::What::interrupted : KeyStep::What::ended;
    return step;
  }
  step.what = KeyStep::What::timed_out;
  if (ready == 0) {
    if (auto key = decoder.timeout()) step.keys.push(*key);
    return step;
  }
  const ssize_t n = ::read(fd, &step.byte, 1);
  step.what = n > 0                                          ? KeyStep::What::byte
              : n < 0 && (errno == EINTR || errno == EAGAIN) ? KeyStep::What::interrupted
                                                             : KeyStep::What::ended;
  if (step.what != KeyStep::What::byte) return step;
  step.keys = decoder.feed(step.byte);
  return step;
}

}  // namespace vantwin::platform
