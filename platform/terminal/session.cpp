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
#include <functional>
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
class TerminalKeys final : public WaitingKeySource {
 public:
  // Typed in `codeset`, the character set the terminal shows.
  TerminalKeys(Presenter& presenter, AdapterPace& pace, Repaints& repaints, std::string_view codeset,
               KeyDialect dialect)
      : presenter_(presenter), pace_(pace), repaints_(repaints), decoder_(codeset, dialect) {}

  std::optional<Key> next_key() override { return next_key_within(std::chrono::milliseconds(-1)); }

  // A negative wait is for as long as it takes; a key begun goes on to its
  // end (the Esc wait) whatever the wait.
  std::optional<Key> next_key_within(std::chrono::milliseconds wait) override {
    const bool forever = wait.count() < 0;
    const auto deadline = Clock::now() + (forever ? Clock::duration::zero() : Clock::duration(wait));
    while (queued_.empty()) {
      if (!decoder_.waiting()) {
        pace_.keep_up();
        presenter_.present();
      }
      if (!read_some(forever ? -1 : ms_until(deadline))) return end_of_input();
      if (queued_.empty() && !forever && !decoder_.waiting() && Clock::now() >= deadline) return std::nullopt;
    }
    pace_.restart();
    const Key key = queued_.front();
    queued_.pop_front();
    return key;
  }

  bool take_resize() override {
    const TerminalSize now = current_size();
    const bool changed = now != seen_;
    seen_ = now;
    return changed;
  }

 private:
  static int ms_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
  }

  // Waits for a byte (up to `idle_ms`, -1 for ever) and decodes it; false
  // at the end of input. A signal (a resize) or a repaint due ends the wait too.
  bool read_some(int idle_ms) {
    const int repaint_ms = repaints_.wait_ms();
    const int wait = idle_ms < 0 ? repaint_ms : repaint_ms < 0 ? idle_ms : std::min(idle_ms, repaint_ms);
    const KeyStep step = read_key_step(STDIN_FILENO, decoder_, esc_delay_, wait);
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
  TerminalSize seen_ = current_size();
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
        keys_(presenter_, pace_, repaints_, caps.codeset, caps.keys) {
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
  int run(const std::function<void()>& main_line) {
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
  // Whatever waits (a record's lock, the hand-over) ends when the terminal
  // hangs up, as SIGHUP would, even where SIGHUP is ignored.
  signals::EndCheck hang_up_{[] { return tty::gone() ? SIGHUP : 0; }};
};

// Why this program cannot draw here, or nothing when it can.
std::optional<std::string> refusal(const TerminalCaps& caps) {
  if (!caps.addressable()) {
    const char* term = std::getenv("TERM");
    return tty::page_needed() + " with cursor addressing, found TERM=" + std::string(term != nullptr ? term : "") +
           ", which has none usable";
  }
  return tty::refusal(std::chrono::seconds(1));
}

int refuse(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem.c_str());
  return 2;
}

int run(const std::function<void()>& main_line, bool keep_screen, bool& refused) {
  const TerminalCaps caps = caps_from_environment();
  refused = true;
  if (auto problem = refusal(caps)) return refuse(*problem);
  // Cancel a sequence cut off mid-way, end an update where the terminal has
  // them, its own attributes and character set, its cursor shown.
  tty::prepare_restore("\x18" + caps.sync_end + attributes_reset(caps) + caps.cnorm, caps.cnorm);
  if (auto problem = tty::enter()) return refuse(*problem);
  refused = false;
  Session session(caps, keep_screen);
  return session.run(main_line);
}

}  // namespace

void leave_terminal() { machine().hand_over().leave(); }

void resume_terminal() { machine().hand_over().resume(); }

int run_on_terminal(void (*main_line)(), bool keep_screen) {
  return run_session(main_line != nullptr ? std::function<void()>(main_line) : std::function<void()>([] {}),
                     keep_screen);
}

SessionResult run_session(const std::function<void()>& main_line, bool keep_screen) {
  // Before anything that may fail to allocate: room to say that it did.
  if (!keep_memory_reserve()) {
    report_plainly(Error(error_number::out_of_memory));
    return {error_number::out_of_memory, error_number::out_of_memory};
  }
  bool refused = false;
  try {
    const int status = run(main_line, keep_screen, refused);
    return {status, refused ? 0 : status, refused};
  } catch (const std::bad_alloc&) {
    report_plainly_on_terminal(Error(error_number::out_of_memory));
    return {error_number::out_of_memory, error_number::out_of_memory};
  }
}

}  // namespace vantwin::platform
