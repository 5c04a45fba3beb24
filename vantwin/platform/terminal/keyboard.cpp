// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/terminal/keyboard.hpp>

namespace vantwin::platform {
namespace {

constexpr std::uint8_t esc = 0x1B, can = 0x18, sub = 0x1A;
// More parameter bytes than any key's sequence holds (CSI 1;5D, mouse
// reports): the rest of a runaway sequence is read and dropped.
constexpr std::size_t max_sequence = 32;

// The C0 controls: CR, LF, BS, Esc, CAN, SUB ...
bool is_control(std::uint8_t byte) { return byte < 0x20; }
bool is_parameter(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool is_intermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool is_final(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

bool ascii_only(std::string_view codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

// rxvt's modified keys end in $, an intermediate byte elsewhere: ESC [ 2 $.
bool rxvt_suffix(std::string_view sequence, std::uint8_t byte) {
  return byte == '$' && sequence.size() > 1 &&
         std::all_of(sequence.begin() + 1, sequence.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The key a table row gives: the line input's Left as such, whatever its
// modifiers; every other key as a special one.
Key key_of(TableKey found, bool escaped) {
  if (found.key == PcKey::left) return Key{KeyKind::left, 0, found.mods, escaped};
  return Key{KeyKind::special, static_cast<std::uint8_t>(found.key), found.mods, escaped};
}

}  // namespace

KeyDecoder::KeyDecoder(std::string_view codeset, KeyDialect dialect)
    : meta_8bit_(ascii_only(codeset)), dialect_(dialect), text_(codeset) {}

Keys KeyDecoder::feed(std::uint8_t byte) {
  Keys keys;
  switch (state_) {
    case State::ground:
      if (auto key = ground(byte, false)) keys.push(*key);
      break;
    case State::escape: escape(keys, byte); break;
    case State::csi: csi(keys, byte); break;
    case State::ss3: ss3(keys, byte); break;
    case State::linux_fn: linux_fn(keys, byte); break;
    case State::mouse:
      if (--remaining_ == 0) state_ = State::ground;
      break;
    case State::text: text(keys, byte); break;
  }
  return keys;
}

std::optional<Key> KeyDecoder::ground(std::uint8_t byte, bool escaped) {
  if (byte == esc) {
    state_ = State::escape;
    prefix_ = false;
    return std::nullopt;
  }
  if (byte == 13 || byte == 10) return Key{KeyKind::enter, 0, 0, escaped};
  if (byte == 8 || byte == 127) return Key{KeyKind::backspace, 0, 0, escaped};
  if (is_control(byte)) return Key{KeyKind::control, byte, 0, escaped};
  if (byte < 0x7F) return Key{KeyKind::character, byte, 0, escaped};
  if (meta_8bit_) {
    // No character of the set: a terminal's Meta on an ASCII byte.
    auto key = (byte & 0x7F) == esc ? std::nullopt : ground(byte & 0x7F, escaped);
    if (key) key->mods = static_cast<std::uint8_t>(key->mods | modifier::alt);
    return key;
  }
  state_ = State::text;  // a character beyond ASCII, in the locale's set
  text_escaped_ = escaped;
  Keys keys;
  text(keys, byte);
  return keys.size() > 0 ? std::optional<Key>(*keys.begin()) : std::nullopt;
}

void KeyDecoder::escape(Keys& keys, std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::csi : State::ss3;
    sequence_.assign(1, static_cast<char>(byte));
    intermediate_ = false;
    return;
  }
  if (prefix_) keys.push(Key{KeyKind::escape});  // the first of two Escs was the key itself
  if (byte == esc) {
    prefix_ = true;  // ESC ESC [ A: Alt with a key's sequence (rxvt)
    return;
  }
  state_ = State::ground;
  prefix_ = false;
  if (auto key = ground(byte, true)) keys.push(*key);
}

void KeyDecoder::text(Keys& keys, std::uint8_t byte) {
  using Status = charset::Decoder::Status;
  const auto r = text_.feed(byte);
  if (r.status == Status::pending) return;
  state_ = State::ground;
  const std::optional<std::uint8_t> code = r.status == Status::done ? unicode_to_cp437(r.ch) : std::nullopt;
  if (code) {
    keys.push(Key{KeyKind::character, *code, 0, text_escaped_});
    return;
  }
  if (text_escaped_) keys.push(Key{KeyKind::escape});
  if (r.status == Status::cut)  // the character is dropped, the byte counts afresh
    if (auto key = ground(byte, false)) keys.push(*key);
}

void KeyDecoder::collect(std::uint8_t byte) {
  if (sequence_.size() < max_sequence) sequence_ += static_cast<char>(byte);
}

void KeyDecoder::csi(Keys& keys, std::uint8_t byte) {
  if (is_control(byte)) return cut(keys, byte);
  if (byte == '[' && sequence_ == "[") {
    state_ = State::linux_fn;  // ESC [ [ A: the Linux console's F1
    collect(byte);
    return;
  }
  if (is_parameter(byte)) return collect(byte);
  if (is_intermediate(byte)) {
    collect(byte);
    if (rxvt_suffix(std::string_view(sequence_).substr(0, sequence_.size() - 1), byte)) return complete(keys);
    intermediate_ = true;
    return;
  }
  if (is_final(byte)) {
    collect(byte);
    if (sequence_ == "[M") {  // X10 mouse report: three raw bytes follow
      drop(keys);
      state_ = State::mouse;
      remaining_ = 3;
      return;
    }
    return complete(keys);
  }
  if (byte >= 0x80) drop(keys);  // no sequence holds one: cancelled
}

// SS3 with xterm's old modifier (ESC O 5 P) or none (ESC O A).
void KeyDecoder::ss3(Keys& keys, std::uint8_t byte) {
  if (is_control(byte)) return cut(keys, byte);
  if (is_parameter(byte)) return collect(byte);
  if (is_final(byte)) {
    collect(byte);
    return complete(keys);
  }
  drop(keys);
}

void KeyDecoder::linux_fn(Keys& keys, std::uint8_t byte) {
  if (is_control(byte)) return cut(keys, byte);
  if (!is_final(byte)) return drop(keys);
  collect(byte);
  complete(keys);
}

// A control inside a sequence acts as itself (ECMA-48): the sequence is
// dropped and the control is a key (Enter, Backspace, a new Esc ...); CAN
// and SUB, which cancel it, are no keys.
void KeyDecoder::cut(Keys& keys, std::uint8_t byte) {
  const bool escaped = prefix_;
  state_ = State::ground;
  prefix_ = false;
  if (byte == can || byte == sub || byte == esc) {
    if (escaped) keys.push(Key{KeyKind::escape});
    if (byte == esc) state_ = State::escape;
    return;
  }
  if (auto key = ground(byte, escaped)) keys.push(*key);
}

// A sequence with no key: an Esc before it stays the Esc key.
void KeyDecoder::drop(Keys& keys) {
  if (prefix_) keys.push(Key{KeyKind::escape});
  state_ = State::ground;
  prefix_ = false;
}

void KeyDecoder::complete(Keys& keys) {
  const auto found = intermediate_ ? std::nullopt : sequence_key(sequence_, dialect_);
  if (!found) return drop(keys);
  keys.push(key_of(*found, prefix_));
  state_ = State::ground;
  prefix_ = false;
}

std::optional<Key> KeyDecoder::timeout() {
  const State was = state_;
  const bool escaped = was == State::text ? text_escaped_ : prefix_;
  state_ = State::ground;
  prefix_ = false;
  text_.reset();
  if (was == State::escape) return Key{KeyKind::escape, 0, 0, escaped};  // ESC ESC: Alt-Esc
  if (escaped && was != State::ground) return Key{KeyKind::escape};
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

}  // namespace vantwin::platform
