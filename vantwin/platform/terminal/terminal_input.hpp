// SPDX-License-Identifier: MIT
#pragma once
// What the terminal sends, one byte read at a time (so that whatever
// follows stays for the next module): the answers to the queries taken out
// first, the rest decoded as keys, queued in the order typed.
#include <cstdint>
#include <deque>
#include <string_view>

#include <vantwin/platform/terminal/answers.hpp>
#include <vantwin/platform/terminal/keyboard.hpp>

namespace vantwin::platform {

class TerminalInput {
 public:
  // Keys typed in `codeset`, their sequences read as `dialect` has them;
  // `esc_delay_ms` the wait after Esc.
  TerminalInput(int fd, std::string_view codeset, KeyDialect dialect, int esc_delay_ms);

  AnswerParser& answers() { return answers_; }
  const AnswerParser& answers() const { return answers_; }
  std::deque<Key>& keys() { return keys_; }

  enum class Step { byte, timed_out, interrupted, ended };
  // One wait for a byte (the wait for the rest inside a sequence, else
  // `idle_ms`, -1 for as long as it takes) and the keys it completes.
  Step step(int idle_ms);
  // The byte the last step read (Step::byte).
  std::uint8_t last_byte() const { return last_byte_; }
  // Every byte there is now, without waiting, while answers are due: no
  // further, so that keys typed after them stay for the next module. False
  // at the end of input.
  bool drain();
  // The end of input: what was held or half decoded goes as a timeout
  // leaves it (a lone Esc is the Esc key).
  void end() { timed_out(); }
  // Inside a sequence, a character of several bytes or a possible answer.
  bool waiting() const { return decoder_.waiting() || answers_.holding(); }
  // Keys are typed in `codeset` from now on (the terminal turned out to
  // decode another set than the locale's).
  void decode_in(std::string_view codeset);

 private:
  void to_keys(std::string_view bytes);
  void timed_out();

  int fd_;
  KeyDialect dialect_;
  int esc_delay_ms_;
  AnswerParser answers_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  std::uint8_t last_byte_ = 0;
};

}  // namespace vantwin::platform
