// SPDX-License-Identifier: MIT
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <vantwin/platform/terminal/terminal_input.hpp>

namespace vantwin::platform {

TerminalInput::TerminalInput(int fd, std::string_view codeset, KeyDialect dialect, int esc_delay_ms)
    : fd_(fd), dialect_(dialect), esc_delay_ms_(esc_delay_ms), decoder_(codeset, dialect) {}

void TerminalInput::to_keys(std::string_view bytes) {
  for (char b : bytes)
    for (Key key : decoder_.feed(static_cast<std::uint8_t>(b))) keys_.push_back(key);
}

void TerminalInput::timed_out() {
  to_keys(answers_.timeout());
  if (auto key = decoder_.timeout()) keys_.push_back(*key);
}

TerminalInput::Step TerminalInput::step(int idle_ms) {
  // The rest of an answer under way is waited for as long as a character's.
  constexpr int answer_wait_ms = 100;
  const int wait_ms = answers_.holding_answer() ? std::max(esc_delay_ms_, answer_wait_ms)
                      : waiting()               ? decoder_.wait_ms(esc_delay_ms_)
                                                : idle_ms;
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, wait_ms);
  if (ready < 0) return errno == EINTR ? Step::interrupted : Step::ended;
  if (ready == 0) {
    if (waiting()) timed_out();
    return Step::timed_out;
  }
  std::uint8_t byte = 0;
  const ssize_t n = ::read(fd_, &byte, 1);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Step::interrupted;
  if (n <= 0) return Step::ended;
  last_byte_ = byte;
  to_keys(answers_.feed(byte));
  return Step::byte;
}

bool TerminalInput::drain() {
  while (answers_.expecting() || answers_.holding()) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return true;
    if ((p.revents & POLLIN) == 0) return (p.revents & (POLLHUP | POLLERR)) == 0;
    std::uint8_t byte = 0;
    const ssize_t n = ::read(fd_, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    to_keys(answers_.feed(byte));
  }
  return true;
}

void TerminalInput::decode_in(std::string_view codeset) { decoder_ = KeyDecoder(codeset, dialect_); }

}  // namespace vantwin::platform
