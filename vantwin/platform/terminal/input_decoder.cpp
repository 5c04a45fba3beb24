// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/terminal/input_decoder.hpp>

namespace vantwin::platform {
namespace {

constexpr std::uint8_t esc = 0x1B, can = 0x18, sub = 0x1A, bel = 0x07;
// More than any key's sequence (CSI 1;5D) or answer (DA1's parameters, a
// version, a palette entry) holds: a runaway is read to its end and
// dropped, never held whole and never typed.
constexpr std::size_t longest_sequence = 512;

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

EventKeys InputEvents::keys() const {
  EventKeys keys;
  for (const InputEvent& event : *this)
    if (event.type == InputEvent::Type::key) keys.push(event.key);
  return keys;
}

InputDecoder::InputDecoder(std::string_view codeset, KeyDialect dialect)
    : meta_8bit_(ascii_only(codeset)), dialect_(dialect), text_(codeset) {}

void InputDecoder::expect(int cursor_reports, Clock::time_point until) {
  expecting_ = owed_ = true;
  cursor_reports_ = cursor_reports;
  until_ = until;
}

void InputDecoder::stop_expecting() {
  expecting_ = false;
  cursor_reports_ = 0;
}

void InputDecoder::decode_in(std::string_view codeset) {
  if (state_ == State::text) state_ = State::ground;
  meta_8bit_ = ascii_only(codeset);
  text_ = charset::Decoder(codeset);
}

InputDecoder::Pending InputDecoder::pending() const {
  if (state_ == State::ground) return Pending::none;
  if (state_ == State::string && sequence_.size() > 1) return Pending::string;
  return state_ == State::text ? Pending::character : Pending::sequence;
}

InputEvents InputDecoder::feed(std::uint8_t byte) {
  InputEvents out;
  switch (state_) {
    case State::ground: ground(out, byte, false); break;
    case State::escape: escape(out, byte); break;
    case State::csi: csi(out, byte); break;
    case State::ss3: ss3(out, byte); break;
    case State::linux_fn: linux_fn(out, byte); break;
    case State::mouse:
      if (--remaining_ == 0) state_ = State::ground;
      break;
    case State::text: text(out, byte); break;
    case State::string: string(out, byte); break;
    case State::string_escape: string_escape(out, byte); break;
  }
  return out;
}

void InputDecoder::key(InputEvents& out, Key key) { out.push(InputEvent{InputEvent::Type::key, key}); }

void InputDecoder::ground(InputEvents& out, std::uint8_t byte, bool escaped) {
  if (byte == esc) {
    state_ = State::escape;
    prefix_ = false;
    return;
  }
  if (byte == 13 || byte == 10) return key(out, Key{KeyKind::enter, 0, 0, escaped});
  if (byte == 8 || byte == 127) return key(out, Key{KeyKind::backspace, 0, 0, escaped});
  if (is_control(byte)) return key(out, Key{KeyKind::control, byte, 0, escaped});
  if (byte < 0x7F) return key(out, Key{KeyKind::character, byte, 0, escaped});
  if (meta_8bit_) {
    // No character of the set: a terminal's Meta on an ASCII byte.
    if ((byte & 0x7F) == esc) return;
    InputEvents low;
    ground(low, byte & 0x7F, escaped);
    for (Key k : low.keys())
      key(out, Key{k.kind, k.code, static_cast<std::uint8_t>(k.mods | modifier::alt), k.escaped});
    return;
  }
  state_ = State::text;  // a character beyond ASCII, in the locale's set
  text_escaped_ = escaped;
  text(out, byte);
}

void InputDecoder::escape(InputEvents& out, std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::csi : State::ss3;
    sequence_.assign(1, static_cast<char>(byte));
    intermediate_ = overlong_ = false;
    return;
  }
  if (prefix_) key(out, Key{KeyKind::escape});  // the first of two Escs was the key itself
  prefix_ = false;
  if ((expecting_ || owed_) && (byte == ']' || byte == 'P')) {
    state_ = State::string;  // an answer's text (OSC, DCS), to its terminator
    sequence_.assign(1, static_cast<char>(byte));
    overlong_ = false;
    return;
  }
  if (byte == esc) {
    prefix_ = true;  // ESC ESC [ A: Alt with a key's sequence (rxvt)
    return;
  }
  state_ = State::ground;
  ground(out, byte, true);
}

void InputDecoder::text(InputEvents& out, std::uint8_t byte) {
  using Status = charset::Decoder::Status;
  const auto r = text_.feed(byte);
  if (r.status == Status::pending) return;
  state_ = State::ground;
  const std::optional<std::uint8_t> code = r.status == Status::done ? unicode_to_cp437(r.ch) : std::nullopt;
  if (code) return key(out, Key{KeyKind::character, *code, 0, text_escaped_});
  if (text_escaped_) key(out, Key{KeyKind::escape});
  if (r.status == Status::cut) ground(out, byte, false);  // the character is dropped, the byte counts afresh
}

void InputDecoder::collect(std::uint8_t byte) {
  if (sequence_.size() < longest_sequence)
    sequence_ += static_cast<char>(byte);
  else
    overlong_ = true;
}

void InputDecoder::csi(InputEvents& out, std::uint8_t byte) {
  if (is_control(byte)) return cut(out, byte);
  if (byte == '[' && sequence_ == "[") {
    state_ = State::linux_fn;  // ESC [ [ A: the Linux console's F1
    collect(byte);
    return;
  }
  if (is_parameter(byte)) return collect(byte);
  if (is_intermediate(byte)) {
    collect(byte);
    if (rxvt_suffix(std::string_view(sequence_).substr(0, sequence_.size() - 1), byte)) return complete(out);
    intermediate_ = true;
    return;
  }
  if (is_final(byte)) {
    collect(byte);
    if (sequence_ == "[M") {  // X10 mouse report: three raw bytes follow
      drop(out);
      state_ = State::mouse;
      remaining_ = 3;
      return;
    }
    return complete(out);
  }
  if (byte >= 0x80) drop(out);  // no sequence holds one: cancelled
}

// SS3 with xterm's old modifier (ESC O 5 P) or none (ESC O A).
void InputDecoder::ss3(InputEvents& out, std::uint8_t byte) {
  if (is_control(byte)) return cut(out, byte);
  if (is_parameter(byte)) return collect(byte);
  if (is_final(byte)) {
    collect(byte);
    return complete(out);
  }
  drop(out);
}

void InputDecoder::linux_fn(InputEvents& out, std::uint8_t byte) {
  if (is_control(byte)) return cut(out, byte);
  if (!is_final(byte)) return drop(out);
  collect(byte);
  complete(out);
}

// An answer's text to its terminator: BEL, ST (ESC and a backslash), or a
// lone ESC as rxvt-unicode ends it. A control inside acts as itself and
// the text is dropped; text beyond the longest answer is read and dropped.
void InputDecoder::string(InputEvents& out, std::uint8_t byte) {
  if (byte == bel) return end_string(out, true);
  if (byte == esc) {
    state_ = State::string_escape;
    return;
  }
  if (is_control(byte)) {
    end_string(out, false);
    if (byte != can && byte != sub) ground(out, byte, false);
    return;
  }
  collect(byte);
}

// ESC inside a text: its ST; or, before the introducer of another control
// (an answer's CSI, OSC or DCS, a key's SS3), the text had no terminator,
// and what follows is read afresh; else a lone ESC ended it.
void InputDecoder::string_escape(InputEvents& out, std::uint8_t byte) {
  if (byte == '\\') return end_string(out, true);
  const bool introducer = byte == '[' || byte == ']' || byte == 'P' || byte == 'O';
  end_string(out, !introducer);
  if (introducer) {
    state_ = State::escape;
    escape(out, byte);
    return;
  }
  ground(out, byte, false);
}

void InputDecoder::end_string(InputEvents& out, bool terminated) {
  state_ = State::ground;
  if (terminated && !overlong_) answer(out, sequence_[0], std::string_view(sequence_).substr(1), 0);
  sequence_.clear();
  overlong_ = false;
}

bool InputDecoder::answer(InputEvents& out, char introducer, std::string_view body, char final) {
  const auto kind = take_answer(answers_, introducer, body, final, cursor_reports_ > 0, recording_);
  if (!kind) return false;
  if (*kind == AnswerKind::cursor) --cursor_reports_;
  out.push(InputEvent{InputEvent::Type::answer, Key{KeyKind::character}, *kind, recording_});
  if (*kind == AnswerKind::fence) {
    stop_expecting();
    owed_ = false;
  }
  return true;
}

// A control inside a sequence acts as itself (ECMA-48): the sequence is
// dropped and the control is a key (Enter, Backspace, a new Esc ...); CAN
// and SUB, which cancel it, are no keys.
void InputDecoder::cut(InputEvents& out, std::uint8_t byte) {
  const bool escaped = prefix_;
  state_ = State::ground;
  prefix_ = false;
  if (byte == can || byte == sub || byte == esc) {
    if (escaped) key(out, Key{KeyKind::escape});
    if (byte == esc) state_ = State::escape;
    return;
  }
  ground(out, byte, escaped);
}

// A sequence with no key: an Esc before it stays the Esc key.
void InputDecoder::drop(InputEvents& out) {
  if (prefix_) key(out, Key{KeyKind::escape});
  state_ = State::ground;
  prefix_ = false;
}

// A whole sequence: while answers are due a CSI one may be an answer,
// else it is a key of the table, or nothing.
void InputDecoder::complete(InputEvents& out) {
  if (overlong_) return drop(out);
  const std::string_view sequence = sequence_;
  if ((expecting_ || owed_) && sequence.size() >= 2 && sequence[0] == '[') {
    InputEvents answered;
    if (answer(answered, '[', sequence.substr(1, sequence.size() - 2), sequence.back())) {
      drop(out);
      for (const InputEvent& event : answered) out.push(event);
      return;
    }
  }
  const auto found = intermediate_ ? std::nullopt : sequence_key(sequence, dialect_);
  if (!found) return drop(out);
  key(out, key_of(*found, prefix_));
  state_ = State::ground;
  prefix_ = false;
}

InputEvents InputDecoder::timeout() {
  InputEvents out;
  const State was = state_;
  const bool escaped = was == State::text ? text_escaped_ : prefix_;
  state_ = State::ground;
  prefix_ = false;
  text_.reset();
  switch (was) {
    case State::escape: key(out, Key{KeyKind::escape, 0, 0, escaped}); break;  // ESC ESC: Alt-Esc
    case State::string:
      // Esc and ] or P alone, held as an answer's start: Alt-] or Alt-P.
      if (sequence_.size() == 1) key(out, Key{KeyKind::character, static_cast<std::uint8_t>(sequence_[0]), 0, true});
      sequence_.clear();
      overlong_ = false;
      break;
    case State::string_escape: end_string(out, true); break;  // a lone ESC ended it
    default:
      if (escaped && was != State::ground) key(out, Key{KeyKind::escape});
  }
  return out;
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

}  // namespace vantwin::platform
