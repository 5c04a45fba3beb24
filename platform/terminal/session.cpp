#include "platform/terminal/session.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <string_view>

#include "platform/machine/memory_adapter.hpp"
#include "platform/runtime/chain.hpp"
#include "platform/runtime/console.hpp"
#include "platform/runtime/files.hpp"
#include "platform/terminal/keyboard.hpp"
#include "platform/terminal/presenter.hpp"
#include "platform/terminal/terminal_caps.hpp"
#include "platform/terminal/tty.hpp"

namespace platform {
namespace {

class TerminalSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { tty::write_all(STDOUT_FILENO, bytes); }
};

TerminalSize current_size() { return tty::size(STDOUT_FILENO).value_or(TerminalSize{0, 0}); }

Presenter* live_presenter = nullptr;

// Keys from standard input, one byte read at a time so that whatever the
// user typed after Enter stays for the main module.
class TerminalKeys final : public KeySource {
 public:
  std::optional<Key> next_key() override {
    while (queued_.empty()) {
      if (!decoder_.waiting() && live_presenter != nullptr) live_presenter->present_now();
      pollfd p{STDIN_FILENO, POLLIN, 0};
      const int ready = ::poll(&p, 1, decoder_.waiting() ? esc_delay_ : -1);
      if (ready < 0) {
        if (errno != EINTR) return end_of_input();
        continue;  // a signal: present again (a resize repaints)
      }
      if (ready == 0) {
        if (auto key = decoder_.timeout()) queued_.push_back(*key);
        continue;
      }
      std::uint8_t byte = 0;
      const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return end_of_input();
      for (Key key : decoder_.feed(byte)) queued_.push_back(key);
    }
    if (live_presenter != nullptr) live_presenter->restart_clock();
    const Key key = queued_.front();
    queued_.pop_front();
    return key;
  }

 private:
  std::optional<Key> end_of_input() { return decoder_.timeout(); }

  KeyDecoder decoder_;
  std::deque<Key> queued_;
  int esc_delay_ = esc_delay_ms(std::getenv("ESCDELAY"));
};

void report_fatal(const Error& error) {
  files::close_all();
  Console& console = platform::console();
  console.set_foreground(7);
  console.set_background(0);
  console.line_end();
  console.print("Error " + std::to_string(error.number()) + " at pgm-ctr:" + std::to_string(error.statement()), true);
  leave_terminal();
}

// Why this program cannot draw here, or nothing when it can.
std::optional<std::string> refusal(const TerminalCaps& caps) {
  if (auto problem = tty::refusal()) return problem;
  if (!caps.addressable()) {
    const char* term = std::getenv("TERM");
    return "needs a terminal with cursor addressing, found TERM=" + std::string(term != nullptr ? term : "") +
           ", which has none";
  }
  return std::nullopt;
}

}  // namespace

void leave_terminal() {
  if (live_presenter != nullptr) live_presenter->finish();
  tty::leave();
}

void resume_terminal() { tty::resume(); }

int run_on_terminal(void (*main_line)(), bool keep_screen) {
  const TerminalCaps caps = caps_from_environment();
  if (auto problem = refusal(caps)) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem->c_str());
    return 2;
  }
  tty::prepare_restore(caps.sgr0.raw, caps.cnorm);
  if (auto problem = tty::enter()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem->c_str());
    return 2;
  }
  TerminalSink sink;
  Presenter presenter(adapter(), console(), sink, caps, current_size(), true);
  if (keep_screen) {
    // A cell no program draws stands for "whatever the terminal shows": only
    // cells the program writes differ from it and are sent.
    for (std::uint16_t segment : {colour_segment, mono_segment}) {
      auto memory = adapter().segment(segment);
      std::fill(memory.begin(), memory.begin() + page_bytes, std::uint8_t{0xFF});
    }
    presenter.assume_shown();
  }
  presenter.set_resize_check([]() -> std::optional<TerminalSize> {
    if (!tty::take_repaint()) return std::nullopt;
    return current_size();
  });
  TerminalKeys keys;
  live_presenter = &presenter;
  use_keyboard(&keys);
  set_hand_over_hooks(leave_terminal, resume_terminal);
  int status = 0;
  try {
    main_line();
    leave_terminal();
  } catch (const Error& error) {
    report_fatal(error);
    status = error.number();
  } catch (const std::bad_alloc&) {
    report_fatal(Error(error_number::out_of_memory));
    status = error_number::out_of_memory;
  }
  set_hand_over_hooks(nullptr, nullptr);
  use_keyboard(nullptr);
  live_presenter = nullptr;
  return status;
}

}  // namespace platform
