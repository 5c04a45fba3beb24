// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <vantwin/platform/page.hpp>
#include <vantwin/platform/signals.hpp>
#include <vantwin/platform/terminal/tty.hpp>

namespace vantwin::platform::tty {
namespace {

constexpr int terminal_fd = STDOUT_FILENO;

// The terminal's mode as found, and ours.
termios saved_mode{};
termios raw_mode{};

// Whose the terminal is: nobody's yet; ours, in raw mode; given back (the
// handlers stay until the exec or the exit, so that a signal then still
// leaves the terminal's own colours).
enum : int { inactive, raw, left };
volatile std::sig_atomic_t state = inactive;

// What the resize handler compares with: the size the page was last
// presented at; and whether the screen may show something else since.
volatile std::sig_atomic_t shown_columns = 0, shown_rows = 0;
volatile std::sig_atomic_t lost = 0;

// Prepared in advance for the signal handlers (the terminal's own reset of
// attributes, its cursor shown), and the cursor alone for leaving.
// Room for the longest strings a capability may be (1 KiB each).
char restore_bytes[4 * 1024 + 16] = "\x1b[0m\x1b[?25h";
std::size_t restore_length = sizeof "\x1b[0m\x1b[?25h" - 1;
char show_bytes[1024 + 16] = "\x1b[?25h";
std::size_t show_length = sizeof "\x1b[?25h" - 1;

// The other mode switched with the terminal's (also_switch).
using Switch = void (*)();
Switch other_give_back = nullptr, other_take = nullptr;
// ---- The answers still owed -----------------------------------------------

// Until when (CLOCK_MONOTONIC, in ns; 0: nothing owed) the fence's answer
// may still come: a signal's end reads it away first.
std::atomic<std::int64_t> fence_due_ns{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

std::int64_t monotonic_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// DA1's answer, ESC [ ? parameters c, one byte at a time: whether it ended.
struct FenceScan {
  int at = 0;  // 0 nothing, 1 ESC, 2 ESC [, 3 in the parameters
  bool feed(unsigned char b) {
    if (b == 0x1b) return at = 1, false;
    if (at == 1) return at = b == '[' ? 2 : 0, false;
    if (at == 2) return at = b == '?' ? 3 : 0, false;
    if (at == 3 && ((b >= '0' && b <= '9') || b == ';')) return false;
    const bool ended = at == 3 && b == 'c';
    at = 0;
    return ended;
  }
};

// Async-signal-safe: bounded by the time the answer is owed until, and
// only while the terminal is ours (raw: nothing waits for a line).
void swallow_owed_answers() {
  const std::int64_t until = fence_due_ns.exchange(0);
  if (until == 0 || state != raw) return;
  FenceScan scan;
  unsigned char buffer[256];
  for (std::int64_t now = monotonic_ns(); now < until; now = monotonic_ns()) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>((until - now) / 1'000'000 + 1));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & POLLIN) == 0) return;
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i)
      if (scan.feed(buffer[i])) return;
  }
}

// ---- Signals ---------------------------------------------------------------

// Async-signal-safe, and never blocking: a terminal whose output has
// stalled (a hung link, a paused pane) must not keep a dying program alive.
// Whatever is still unsent is dropped, output someone suspended resumes,
// the restore goes out if it can, the mode comes back at once.
void restore_from_handler() {
  if (state == inactive) return;
  ::tcflush(terminal_fd, TCOFLUSH);
  ::tcflow(terminal_fd, TCOON);
  pollfd p{terminal_fd, POLLOUT, 0};
  if (::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0) (void)!::write(terminal_fd, restore_bytes, restore_length);
  if (state != raw) return;
  if (other_give_back != nullptr) other_give_back();
  ::tcsetattr(terminal_fd, TCSANOW, &saved_mode);
}

// Continued (or the stop dropped): the terminal is taken again, and what it
// shows is not the page any more.
void on_continue(int) {
  if (state == raw) {
    ::tcsetattr(terminal_fd, TCSANOW, &raw_mode);
    if (other_take != nullptr) other_take();
  }
  lost = 1;
}

// Stopped (Ctrl-Z, or reading or writing the terminal from the
// background): the terminal comes back, then the default stop, which the
// kernel drops for an orphaned process group; when it ends (continued, or
// dropped) the terminal is taken again and repainted.
void on_stop(int sig) {
  const int saved_errno = errno;
  restore_from_handler();
  signals::handle(sig, SIG_DFL, 0);
  signals::unblock(sig);
  std::raise(sig);
  signals::handle(sig, on_stop, SA_RESTART);
  on_continue(SIGCONT);
  errno = saved_errno;
}

// A window manager's drag sends bursts of these, mostly of the size the
// terminal has already: only one of another size can have changed what it
// shows (ioctl on a terminal is a plain system call, safe here).
void on_resize(int) {
  const int saved_errno = errno;
  winsize ws{};
  if (::ioctl(terminal_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col != shown_columns || ws.ws_row != shown_rows) lost = 1;
  errno = saved_errno;
}

// A signal that ends the program: the terminal comes back first.
void restore_on_ending_signal() {
  const int saved_errno = errno;
  swallow_owed_answers();
  errno = saved_errno;
  restore_from_handler();
  state = inactive;
}

constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void install_handlers() {
  signals::handle_ending_signals();
  signals::on_ending_signal(restore_on_ending_signal);
  for (int sig : stopping_signals)
    if (!signals::ignored(sig)) signals::handle(sig, on_stop, SA_RESTART);
  signals::handle(SIGCONT, on_continue, SA_RESTART);
  signals::handle(SIGWINCH, on_resize, SA_RESTART);
}

// Every signal's disposition as it was, to be put back when enter() fails.
class Dispositions {
 public:
  Dispositions() {
    for (int sig = 1; sig < NSIG; ++sig)
      known_[static_cast<std::size_t>(sig)] = ::sigaction(sig, nullptr, &at(sig)) == 0;
  }
  void restore() {
    for (int sig = 1; sig < NSIG; ++sig)
      if (known_[static_cast<std::size_t>(sig)]) ::sigaction(sig, &at(sig), nullptr);
  }

 private:
  struct sigaction& at(int sig) {
    return saved_[static_cast<std::size_t>(sig)];
  }
  std::array<struct sigaction, NSIG> saved_{};
  std::array<bool, NSIG> known_{};
};

// Whether the terminal took the raw mode: tcsetattr succeeds when it
// carried out any of the changes.
bool raw_mode_taken() {
  termios now{};
  return ::tcgetattr(terminal_fd, &now) == 0 && (now.c_lflag & (ECHO | ICANON)) == 0 && (now.c_oflag & OPOST) == 0;
}

}  // namespace

// ---- The terminal ----------------------------------------------------------

std::optional<TerminalSize> size(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
  return TerminalSize{ws.ws_col, ws.ws_row};
}

void prepare_restore(std::string_view restore, std::string_view cursor_shown) {
  prepare_restore({restore}, cursor_shown);
}

void prepare_restore(std::initializer_list<std::string_view> restore, std::string_view cursor_shown) {
  restore_length = 0;
  for (std::string_view part : restore) {
    const std::size_t n = std::min(part.size(), sizeof restore_bytes - restore_length);
    std::copy_n(part.begin(), n, restore_bytes + restore_length);
    restore_length += n;
  }
  show_length = std::min(cursor_shown.size(), sizeof show_bytes);
  std::copy_n(cursor_shown.begin(), show_length, show_bytes);
}

std::string page_needed() {
  return "needs a terminal of at least " + std::to_string(page_columns) + "x" + std::to_string(page_rows);
}

std::optional<std::string> refusal() {
  const std::string needed = page_needed() + " on standard output";
  if (::isatty(terminal_fd) == 0) return needed + ", found no terminal";
  const int flags = ::fcntl(terminal_fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return needed + ", found one open for reading only";
  if (!size(terminal_fd)) return needed + ", found one with no size";
  return std::nullopt;
}

bool keys_from_terminal() {
  struct stat in {
  }, out{};
  return ::isatty(STDIN_FILENO) != 0 && ::fstat(STDIN_FILENO, &in) == 0 && ::fstat(terminal_fd, &out) == 0 &&
         in.st_rdev == out.st_rdev;
}

bool gone() {
  pollfd p{terminal_fd, POLLOUT, 0};
  const bool hung_up = ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
  return hung_up || !size(terminal_fd);
}

std::optional<std::string> enter() {
  if (::tcgetattr(terminal_fd, &saved_mode) != 0) return "cannot read the terminal's mode";
  raw_mode = saved_mode;
  raw_mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  raw_mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // what we write is what the terminal gets
  raw_mode.c_cc[VMIN] = 1;
  raw_mode.c_cc[VTIME] = 0;

  // The handlers first, so that a signal the moment the mode changes still
  // puts it back; both undone when the terminal does not take the mode.
  Dispositions before;
  install_handlers();
  state = raw;
  if (::tcsetattr(terminal_fd, TCSADRAIN, &raw_mode) == 0 && raw_mode_taken()) return std::nullopt;
  state = inactive;
  ::tcsetattr(terminal_fd, TCSADRAIN, &saved_mode);
  signals::forget(restore_on_ending_signal);
  before.restore();
  return "cannot set the terminal's mode";
}

void resume() {
  if (state == raw) return;
  if (state == inactive) install_handlers();
  state = raw;
  ::tcsetattr(terminal_fd, TCSADRAIN, &raw_mode);
  if (other_take != nullptr) other_take();
}

void leave(bool cursor_shown) {
  if (state != raw) return;
  if (!cursor_shown) write_all(terminal_fd, {show_bytes, show_length});
  if (other_give_back != nullptr) other_give_back();
  ::tcsetattr(terminal_fd, TCSADRAIN, &saved_mode);
  state = left;
}

void also_switch(void (*give_back)(), void (*take)()) {
  signals::Held held;  // never half set when a signal comes
  other_give_back = give_back;
  other_take = take;
}

void answers_owed_until(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
  fence_due_ns = left.count() > 0 ? monotonic_ns() + left.count() : 0;
}

void answers_settled() { fence_due_ns = 0; }

void swallow_answers() { swallow_owed_answers(); }

void presented_at(TerminalSize shown) {
  shown_columns = shown.columns;
  shown_rows = shown.rows;
}

bool take_lost() {
  if (lost == 0) return false;
  lost = 0;
  return true;
}

void write_restore() {
  if (state != inactive) write_all(terminal_fd, {restore_bytes, restore_length});
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

}  // namespace vantwin::platform::tty
