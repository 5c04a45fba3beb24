// SPDX-License-Identifier: MIT
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <string_view>
#include <thread>

#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/runtime/console.hpp>
#include <vantwin/platform/runtime/hand_over.hpp>
#include <vantwin/platform/runtime/machine.hpp>
#include <vantwin/platform/runtime/memory_reserve.hpp>
#include <vantwin/platform/runtime/report.hpp>
#include <vantwin/platform/signals.hpp>
#include <vantwin/platform/terminal/keyboard.hpp>
#include <vantwin/platform/terminal/pace.hpp>
#include <vantwin/platform/terminal/presenter.hpp>
#include <vantwin/platform/terminal/session.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/tty.hpp>

namespace vantwin::platform {
namespace {

using Clock = std::chrono::steady_clock;

class TerminalSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { tty::write_all(STDOUT_FILENO, bytes); }
};

TerminalSize current_size() { return tty::size(STDOUT_FILENO).value_or(TerminalSize{0, 0}); }

// Nothing is left to draw on or to read from: the program ends as SIGHUP
// would end it, even where SIGHUP is ignored (nohup, a pane killed).
[[noreturn]] void hang_up() { signals::end_as(SIGHUP); }

// The report with nothing but writes, the terminal given back first.
void report_plainly_on_terminal(const Error& error) {
  tty::leave();
  tty::write_restore();
  report_plainly(error);
}

// ---- Repaints --------------------------------------------------------------

// Resizes and resumes, coalesced: the page is repainted whole at most once
// per frame of the beam, and only when the terminal may show something else
// than the page as presented.
class Repaints {
 public:
  Repaints() { tty::presented_at(current_size()); }

  // The size to repaint at, when a repaint is due now.
  std::optional<TerminalSize> due() {
    if (tty::take_lost()) pending_ = true;
    if (!pending_ || Clock::now() < last_ + frame) return std::nullopt;
    pending_ = false;
    last_ = Clock::now();
    const TerminalSize size = current_size();
    tty::presented_at(size);
    return size;
  }

  // How long a wait for a key may last before a pending repaint is due
  // (-1: as long as it takes).
  int wait_ms() const {
    if (!pending_) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(last_ + frame - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
  }

 private:
  static constexpr auto frame = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(MemoryAdapter::retraces_per_frame / horizontal_retrace_hz));
  bool pending_ = false;
  Clock::time_point last_{};
};

// ---- Keys ------------------------------------------------------------------

// Keys from standard input, one byte read at a time so that whatever the
// user typed after Enter stays for the main module. The page is presented
// before every wait.
class TerminalKeys final : public KeySource {
 public:
  // Typed in `codeset`, the character set the terminal shows.
  TerminalKeys(Presenter& presenter, AdapterPace& pace, Repaints& repaints, std::string_view codeset)
      : presenter_(presenter), pace_(pace), repaints_(repaints), decoder_(codeset) {}

  std::optional<Key> next_key() override {
    while (queued_.empty()) {
      if (!decoder_.waiting()) {
        pace_.keep_up();
        presenter_.present();
      }
      if (!read_some()) return end_of_input();
    }
    pace_.restart();
    const Key key = queued_.front();
    queued_.pop_front();
    return key;
  }

 private:
  // Waits for a byte and decodes it; false at the end of input. A signal
  // (a resize) or a repaint due ends the wait too.
  bool read_some() {
    const KeyStep step = read_key_step(STDIN_FILENO, decoder_, esc_delay_, repaints_.wait_ms());
    for (Key key : step.keys) queued_.push_back(key);
    return step.what != KeyStep::What::ended;
  }

  // The end of the keys (a pipe, /dev/null), unless the terminal went with it.
  std::optional<Key> end_of_input() {
    if (tty::gone()) hang_up();
    return decoder_.timeout();
  }

  Presenter& presenter_;
  AdapterPace& pace_;
  Repaints& repaints_;
  KeyDecoder decoder_;
  std::deque<Key> queued_;
  int esc_delay_ = esc_delay_ms(std::getenv("ESCDELAY"));
};

// ---- The session -----------------------------------------------------------

// The program's pieces wired to the terminal, on a machine of its own made
// current, for as long as the main line runs.
class Session {
 public:
  Session(const TerminalCaps& caps, bool keep_screen)
      : current_(machine_),
        presenter_(machine_.adapter(), machine_.console(), sink_, caps, current_size()),
        pace_(machine_.adapter(), presenter_, true),
        keys_(presenter_, pace_, repaints_, caps.codeset) {
    // A kept screen: the adapter holds what it holds at power-on, and the
    // terminal's own screen stays until the program writes over it.
    if (keep_screen) presenter_.assume_shown();
    presenter_.set_resize_check([this] { return repaints_.due(); });
    machine_.use_keyboard(&keys_);
    machine_.hand_over() = {[this] { leave(Presenter::Leave::console_colours); }, [] { tty::resume(); }};
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The exit status: 0, or the number of the error the main line left.
  int run(void (*main_line)()) {
    try {
      main_line();
      leave(Presenter::Leave::terminal_colours);
      return 0;
    } catch (const Error& error) {
      return report(error);
    } catch (const std::bad_alloc&) {
      return report(Error(error_number::out_of_memory));
    }
  }

 private:
  // The page shown whole, then the terminal given back.
  void leave(Presenter::Leave how) {
    while (!presenter_.page_fits()) {
      if (tty::gone()) hang_up();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      presenter_.present();
    }
    pace_.keep_up();
    presenter_.finish(how);
    tty::leave();
  }

  // The platform's report on the page if memory allows, plainly if not.
  int report(const Error& error) {
    try {
      report_on_page(error);
      leave(Presenter::Leave::terminal_colours);
    } catch (const std::bad_alloc&) {
      report_plainly_on_terminal(error);
    }
    return error.number();
  }

  Machine machine_;
  CurrentMachine current_;
  TerminalSink sink_;
  Presenter presenter_;
  AdapterPace pace_;
  Repaints repaints_;
  TerminalKeys keys_;
};

// Why this program cannot draw here, or nothing when it can.
// The terminal named is the entry used (a multiplexer's, inside one), not TERM.
std::optional<std::string> refusal(const TerminalCaps& caps) {
  if (!caps.addressable())
    return tty::page_needed() + " with cursor addressing, found the terminal " + caps.source + ", which has none";
  return tty::refusal(std::chrono::seconds(1));
}

int refuse(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem.c_str());
  return 2;
}

int run(void (*main_line)(), bool keep_screen) {
  const TerminalCaps caps = caps_from_environment();
  if (auto problem = refusal(caps)) return refuse(*problem);
  // Cancel a sequence cut off mid-way, end an update where the terminal has
  // them, its own attributes and character set, its cursor shown.
  tty::prepare_restore("\x18" + caps.sync_end + attributes_reset(caps) + caps.cnorm, caps.cnorm);
  if (auto problem = tty::enter()) return refuse(*problem);
  Session session(caps, keep_screen);
  return session.run(main_line);
}

}  // namespace

void leave_terminal() { machine().hand_over().leave(); }

void resume_terminal() { machine().hand_over().resume(); }

int run_on_terminal(void (*main_line)(), bool keep_screen) {
  // Before anything that may fail to allocate: room to say that it did.
  if (!keep_memory_reserve()) {
    report_plainly(Error(error_number::out_of_memory));
    return error_number::out_of_memory;
  }
  try {
    return run(main_line, keep_screen);
  } catch (const std::bad_alloc&) {
    report_plainly_on_terminal(Error(error_number::out_of_memory));
    return error_number::out_of_memory;
  }
}

}  // namespace vantwin::platform
