// SPDX-License-Identifier: MIT
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include <vantwin/platform/terminal/terminal_input.hpp>

namespace vantwin::platform {
namespace {

// The shorter of two waits (-1: none).
int shorter(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

// Turns a deadline into a poll timeout: the clock's maximum means no deadline and gives -1.
// Rounding up keeps poll from waking early and spinning on zero waits: 0.3 ms left becomes 1. A
// deadline already past gives 0, and the upper bound keeps the value within int.
int ms_until(InputDecoder::Clock::time_point until) {
  if (until == InputDecoder::Clock::time_point::max()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - InputDecoder::Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1 << 30));
}

}  // namespace

TerminalInput::TerminalInput(int fd, std::string_view codeset, KeyDialect dialect, int esc_delay_ms)
    : fd_(fd), esc_delay_ms_(esc_delay_ms), decoder_(codeset, dialect) {}

void TerminalInput::take(const InputEvents& events) {
  for (const InputEvent& event : events) {
    if (event.type != InputEvent::Type::key) continue;
    // When the buffer is full the newest key is lost and those already queued keep their order;
    // the flag stays set until take_dropped reads and clears it.
    if (keys_.size() >= keys_held) {
      dropped_ = true;
      continue;
    }
    keys_.push_back(event.key);
  }
}

bool TerminalInput::take_dropped() { return std::exchange(dropped_, false); }

// Past the answers' window nothing more is taken for one.
void TerminalInput::keep_time() {
  if (decoder_.expecting() && Clock::now() >= decoder_.expecting_until()) decoder_.stop_expecting();
}

int TerminalInput::wait_ms(int idle_ms) const {
  constexpr int character_wait_ms = 100, string_wait_ms = 1000;
  switch (decoder_.pending()) {
    case InputDecoder::Pending::none: return idle_ms;
    case InputDecoder::Pending::sequence:
    case InputDecoder::Pending::string:
    case InputDecoder::Pending::character:
      // While answers are due the window rules, not ESCDELAY: with 400 ms of it left and an idle
      // wait of 50, the wait is 50.
      if (decoder_.expecting()) return shorter(idle_ms, ms_until(decoder_.expecting_until()));
      switch (decoder_.pending()) {
        case InputDecoder::Pending::character: return std::max(esc_delay_ms_, character_wait_ms);
        // An answer's text past the window, come late on a loaded link:
        // its rest is waited for as a slow link holds a chunk.
        case InputDecoder::Pending::string: return std::max(esc_delay_ms_, string_wait_ms);
        default: return esc_delay_ms_;
      }
  }
  return idle_ms;
}

TerminalInput::Step TerminalInput::read_byte(int ms) {
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, ms);
  // A signal during the wait is no end of input: the caller gets control back and may step again.
  if (ready < 0) return errno == EINTR ? Step::interrupted : Step::ended;
  if (ready == 0) return Step::timed_out;
  std::uint8_t byte = 0;
  const ssize_t n = ::read(fd_, &byte, 1);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Step::interrupted;
  // Zero bytes after poll reported the descriptor ready means end of file or a hang-up.
  if (n <= 0) return Step::ended;
  last_byte_ = byte;
  ++bytes_read_;
  take(feed(byte));
  return Step::byte;
}

TerminalInput::Step TerminalInput::step(int idle_ms) {
  keep_time();
  // Noted before the read, while the decoder's state is still the one the wait was chosen for.
  // Only a key under way is flushed by a timeout; an unfinished answer stays in the decoder until
  // its window closes.
  const bool key_under_way = waiting();
  const Step step = read_byte(wait_ms(idle_ms));
  if (step == Step::timed_out && key_under_way) take(timeout());
  return step;
}

bool TerminalInput::drain() {
  keep_time();
  // Interrupted reads count towards the limit too, so the loop is bounded even under a stream of
  // signals.
  for (std::size_t n = 0; n < chunk && (decoder_.expecting() || decoder_.pending() != InputDecoder::Pending::none);
       ++n) {
    switch (read_byte(0)) {
      case Step::byte:
      case Step::interrupted: break;
      case Step::timed_out: return true;
      case Step::ended: return false;
    }
  }
  return true;
}

}  // namespace vantwin::platform
