// SPDX-License-Identifier: MIT
#pragma once
// What the terminal sends, one byte read at a time (so that whatever
// follows stays for the next module), through the one decoder: the answers
// to the queries taken in, the keys queued in the order typed, in a
// keyboard buffer as bounded as the PC's was.
#include <cstdint>
#include <deque>
#include <string_view>

#include <vantwin/platform/terminal/input_decoder.hpp>
#include <vantwin/platform/terminal/key_code_input.hpp>

namespace vantwin::platform {

class TerminalInput {
 public:
  using Clock = InputDecoder::Clock;
  // Keys not yet taken past this many are dropped (the PC's BIOS held 15
  // and beeped at the 16th): a flood never grows the program.
  static constexpr std::size_t keys_held = 4096;
  // At most this many bytes read at a time while answers are due, between
  // frames: a flood never starves the drawing.
  static constexpr std::size_t chunk = 1024;

  // Keys typed in `codeset`, their sequences read as `dialect` has them;
  // `esc_delay_ms` the wait after Esc.
  TerminalInput(int fd, std::string_view codeset, KeyDialect dialect, int esc_delay_ms);

  // The decoder, and through it the answers: expect, expecting,
  // stop_expecting, stop_recording, answers().
  InputDecoder& decoder() { return decoder_; }
  const InputDecoder& decoder() const { return decoder_; }
  std::deque<Key>& keys() { return keys_; }

  enum class Step { byte, timed_out, interrupted, ended };
  // One wait for a byte (as long as wait_ms says) and the events it completes.
  Step step(int idle_ms);
  // The one wait rule: with nothing unfinished, `idle_ms` (-1 for as long
  // as it takes); an unfinished sequence while answers are due, the rest of
  // their window (no longer than `idle_ms`: the window is waited out over
  // several steps); otherwise ESCDELAY, and at least 100 ms inside a
  // character, whose bytes come in one write but a slow link may split.
  int wait_ms(int idle_ms) const;
  // The byte the last step read (Step::byte).
  std::uint8_t last_byte() const { return last_byte_; }
  // How many bytes were read so far.
  std::uint64_t bytes_read() const { return bytes_read_; }
  // The bytes there are now, without waiting, while answers are due, up to
  // `chunk` of them: no further, so that keys typed after them stay for the
  // next module. False at the end of input.
  bool drain();
  // The end of input: what was held or half decoded goes as a timeout
  // leaves it (a lone Esc is the Esc key).
  void end() { take(timeout()); }
  // A key under way (a sequence or a character begun, no answers due): its
  // rest is waited for whatever the caller's wait.
  bool waiting() const { return decoder_.pending() != InputDecoder::Pending::none && !decoder_.expecting(); }
  // Keys were dropped, the buffer full, since this was last asked.
  bool take_dropped();
  // Keys are typed in `codeset` from now on (the terminal turned out to
  // decode another set than the locale's).
  void decode_in(std::string_view codeset) { decoder_.decode_in(codeset); }
  // The keys are the console's key codes from now on (null: bytes again);
  // the answers still come as bytes among them and are taken in by the
  // decoder.
  void read_key_codes(KeyCodeInput* codes) { codes_ = codes; }

 private:
  void take(const InputEvents& events);
  InputEvents feed(std::uint8_t byte) { return codes_ != nullptr ? codes_->feed(decoder_, byte) : decoder_.feed(byte); }
  InputEvents timeout() { return codes_ != nullptr ? codes_->timeout(decoder_) : decoder_.timeout(); }
  void keep_time();
  // One byte if one is there within `ms`.
  Step read_byte(int ms);

  int fd_;
  int esc_delay_ms_;
  InputDecoder decoder_;
  std::deque<Key> keys_;
  KeyCodeInput* codes_ = nullptr;
  std::uint8_t last_byte_ = 0;
  std::uint64_t bytes_read_ = 0;
  bool dropped_ = false;
};

}  // namespace vantwin::platform
