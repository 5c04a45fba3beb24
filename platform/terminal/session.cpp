// SPDX-License-Identifier: MIT
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <string_view>

#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/runtime/chain.hpp>
#include <vantwin/platform/runtime/console.hpp>
#include <vantwin/platform/runtime/files.hpp>
#include <vantwin/platform/runtime/memory_reserve.hpp>
#include <vantwin/platform/terminal/keyboard.hpp>
#include <vantwin/platform/terminal/presenter.hpp>
#include <vantwin/platform/terminal/session.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/tty.hpp>

namespace vantwin::platform {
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

  KeyDecoder decoder_ = KeyDecoder::in_locale();
  std::deque<Key> queued_;
  int esc_delay_ = esc_delay_ms(std::getenv("ESCDELAY"));
};

// The fatal report: light grey on black, a line end, "Error N at
// pgm-ctr:M" and a line end, on the page; then the terminal given back.
void report_fatal(const Error& error) {
  files::close_all();
  Console& console = platform::console();
  console.set_foreground(7);
  console.set_background(0);
  console.line_end();
  console.print(error.what(), true);
  leave_terminal();
}

// The same with nothing but writes, for when memory ran out even for the
// report (or before there was a page to put it on).
int report_plainly(const Error& error) {
  files::close_all();
  tty::leave();
  char text[64];
  const int n = std::snprintf(text, sizeof text, "\n%s\n", error.what());
  if (n > 0) tty::write_all(STDOUT_FILENO, std::string_view(text, static_cast<std::size_t>(n)));
  return error.number();
}

// The report, on the page if memory allows, plainly if not.
int report(const Error& error) {
  try {
    report_fatal(error);
  } catch (const std::bad_alloc&) {
    return report_plainly(error);
  }
  return error.number();
}

// What the program's pieces are wired to while it runs on the terminal.
class Wiring {
 public:
  Wiring(Presenter& presenter, KeySource& keys) {
    live_presenter = &presenter;
    use_keyboard(&keys);
    set_hand_over_hooks(leave_terminal, resume_terminal);
  }
  ~Wiring() {
    set_hand_over_hooks(nullptr, nullptr);
    use_keyboard(nullptr);
    live_presenter = nullptr;
  }
  Wiring(const Wiring&) = delete;
  Wiring& operator=(const Wiring&) = delete;
};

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

namespace {

int run(void (*main_line)(), bool keep_screen) {
  const TerminalCaps caps = caps_from_environment();
  if (auto problem = refusal(caps)) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem->c_str());
    return 2;
  }
  tty::prepare_restore(attributes_reset(caps), caps.cnorm);
  if (auto problem = tty::enter()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem->c_str());
    return 2;
  }
  TerminalSink sink;
  Presenter presenter(adapter(), console(), sink, caps, current_size(), true);
  if (keep_screen) {
    // The adapter holds blanks, as at power-on; the terminal's own screen
    // stays until the program writes over it (the presenter keeps track).
    for (std::uint16_t segment : {colour_segment, mono_segment}) {
      auto memory = adapter().segment(segment);
      for (std::size_t i = 0; i < page_bytes; i += 2) memory[i] = ' ', memory[i + 1] = 7;
    }
    presenter.assume_shown();
  }
  presenter.set_resize_check([]() -> std::optional<TerminalSize> {
    if (!tty::take_repaint()) return std::nullopt;
    return current_size();
  });
  TerminalKeys keys;
  Wiring wiring(presenter, keys);
  try {
    main_line();
    leave_terminal();
  } catch (const Error& error) {
    return report(error);
  } catch (const std::bad_alloc&) {
    return report(Error(error_number::out_of_memory));
  }
  return 0;
}

}  // namespace

int run_on_terminal(void (*main_line)(), bool keep_screen) {
  // Before anything that may fail to allocate: room to say that it did.
  if (!keep_memory_reserve()) return report_plainly(Error(error_number::out_of_memory));
  try {
    return run(main_line, keep_screen);
  } catch (const std::bad_alloc&) {
    return report_plainly(Error(error_number::out_of_memory));
  }
}

}  // namespace vantwin::platform
