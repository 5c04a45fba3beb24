#include "platform/terminal/session.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "platform/machine/memory_adapter.hpp"
#include "platform/runtime/chain.hpp"
#include "platform/runtime/console.hpp"
#include "platform/runtime/files.hpp"
#include "platform/terminal/keyboard.hpp"
#include "platform/terminal/presenter.hpp"
#include "platform/terminal/tty.hpp"

namespace platform {
namespace {

constexpr int esc_timeout_ms = 30;

class TerminalSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { tty::write_all(STDOUT_FILENO, bytes); }
};

bool starts_with(const char* value, std::string_view prefix) {
  return value != nullptr && std::string_view(value).substr(0, prefix.size()) == prefix;
}

TerminalCaps caps_for(tty::Size size) {
  TerminalCaps caps;
  caps.columns = size.columns;
  caps.rows = size.rows;
  const char* colorterm = std::getenv("COLORTERM");
  caps.truecolor =
      colorterm != nullptr && (std::string_view(colorterm) == "truecolor" || std::string_view(colorterm) == "24bit");
  const char* term = std::getenv("TERM");
  // tmux repeats only single-byte glyphs; these others lack REP (CSI n b).
  if (starts_with(term, "tmux") || (starts_with(term, "screen") && std::getenv("TMUX") != nullptr)) {
    caps.rep_multibyte = false;
    return caps;
  }
  for (std::string_view old : {"linux", "screen", "vt", "dumb", "ansi", "cons"})
    if (starts_with(term, old)) caps.rep = false;
  return caps;
}

std::optional<TerminalCaps> current_caps() {
  const auto size = tty::size(STDOUT_FILENO);
  return caps_for(size.value_or(tty::Size{0, 0}));
}

Presenter* live_presenter = nullptr;

// Keys from standard input, one byte read at a time so that whatever the
// user typed after Enter stays for the main module.
class TerminalKeys final : public KeySource {
 public:
  std::optional<Key> next_key() override {
    for (;;) {
      if (!decoder_.waiting() && live_presenter != nullptr) live_presenter->present_now();
      pollfd p{STDIN_FILENO, POLLIN, 0};
      const int ready = ::poll(&p, 1, decoder_.waiting() ? esc_timeout_ms : -1);
      if (ready < 0) {
        if (errno != EINTR) return end_of_input();
        continue;  // a signal: present again (a resize repaints)
      }
      if (ready == 0) {
        if (auto key = decoder_.timeout()) return got(*key);
        continue;
      }
      std::uint8_t byte = 0;
      const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return end_of_input();
      if (auto key = decoder_.feed(byte)) return got(*key);
    }
  }

 private:
  std::optional<Key> got(Key key) {
    if (live_presenter != nullptr) live_presenter->restart_clock();
    return key;
  }
  std::optional<Key> end_of_input() {
    if (auto key = decoder_.timeout()) return key;
    return std::nullopt;
  }
  KeyDecoder decoder_;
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

}  // namespace

void leave_terminal() {
  if (live_presenter != nullptr) live_presenter->finish();
  tty::leave();
}

void resume_terminal() { tty::resume(); }

int run_on_terminal(void (*main_line)(), bool keep_screen) {
  if (auto problem = tty::enter()) {
    std::fprintf(stderr, "vantstart: %s\n", problem->c_str());
    return 2;
  }
  TerminalSink sink;
  Presenter presenter(adapter(), console(), sink, *current_caps(), true);
  if (keep_screen) {
    // A cell no program draws stands for "whatever the terminal shows": only
    // cells the program writes differ from it and are sent.
    for (std::uint16_t segment : {colour_segment, mono_segment}) {
      auto memory = adapter().segment(segment);
      std::fill(memory.begin(), memory.begin() + page_bytes, std::uint8_t{0xFF});
    }
    presenter.assume_shown();
  }
  presenter.set_resize_check([]() -> std::optional<TerminalCaps> {
    if (!tty::take_repaint()) return std::nullopt;
    return current_caps();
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
