#include "platform/terminal/tty.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/page.hpp"

namespace platform::tty {
namespace {

constexpr int terminal_fd = STDOUT_FILENO;

// Signals after which the terminal is restored and the program ends by them.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
// Signals after which the program goes on and repaints.
constexpr int resuming_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};

termios saved_mode{};
termios raw_mode{};
volatile std::sig_atomic_t active = 0;
volatile std::sig_atomic_t repaint_flag = 0;

// Prepared in advance for the signal handlers: cancel any sequence cut off
// mid-way, end a synchronized update, plain colours, cursor shown.
constexpr char restore_bytes[] = "\x18\x1b[?2026l\x1b[0m\x1b[?25h";

void write_raw(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

// Async-signal-safe: one write and one tcsetattr.
void restore_from_handler() {
  if (active == 0) return;
  write_raw(terminal_fd, restore_bytes, sizeof restore_bytes - 1);
  ::tcsetattr(terminal_fd, TCSADRAIN, &saved_mode);
}

// Termination and crash signals: restore, then end by the same signal
// (the handler was reset to the default on entry).
void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  restore_from_handler();
  active = 0;
  std::raise(sig);
  errno = saved_errno;
}

void on_stop(int) {
  const int saved_errno = errno;
  restore_from_handler();
  ::kill(::getpid(), SIGSTOP);
  errno = saved_errno;
}

void on_continue(int) {
  if (active != 0) ::tcsetattr(terminal_fd, TCSADRAIN, &raw_mode);
  repaint_flag = 1;
}

void on_resize(int) { repaint_flag = 1; }

void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(sig, &action, nullptr);
}

}  // namespace

std::optional<Size> size(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
  return Size{ws.ws_col, ws.ws_row};
}

namespace {

void install_handlers() {
  for (int sig : ending_signals) handle(sig, on_fatal_signal, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  handle(SIGTSTP, on_stop, SA_RESTART);
  handle(SIGCONT, on_continue, SA_RESTART);
  handle(SIGWINCH, on_resize, SA_RESTART);
}

}  // namespace

void resume() {
  if (active != 0) return;
  install_handlers();
  active = 1;
  ::tcsetattr(terminal_fd, TCSADRAIN, &raw_mode);
}

std::optional<std::string> enter() {
  const std::string needed = "needs a terminal of at least " + std::to_string(page_columns) + "x" +
                             std::to_string(page_rows) + " on standard output, found ";
  if (::isatty(terminal_fd) == 0) return needed + "no terminal";
  const auto found = size(terminal_fd);
  if (!found || found->columns < page_columns || found->rows < page_rows) {
    return needed +
           (found ? std::to_string(found->columns) + "x" + std::to_string(found->rows) : std::string("no size"));
  }
  if (::tcgetattr(terminal_fd, &saved_mode) != 0) return "cannot read the terminal's mode";
  raw_mode = saved_mode;
  raw_mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  raw_mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // what we write is what the terminal gets
  raw_mode.c_cc[VMIN] = 1;
  raw_mode.c_cc[VTIME] = 0;

  install_handlers();
  active = 1;
  if (::tcsetattr(terminal_fd, TCSADRAIN, &raw_mode) != 0) {
    active = 0;
    return "cannot set the terminal's mode";
  }
  return std::nullopt;
}

void leave() {
  if (active == 0) return;
  // Handlers first, so that no signal restores or re-enters raw mode after us.
  for (int sig : ending_signals) handle(sig, SIG_DFL, 0);
  for (int sig : resuming_signals) handle(sig, SIG_DFL, 0);
  active = 0;
  static constexpr char show[] = "\x1b[?25h";
  write_raw(terminal_fd, show, sizeof show - 1);
  ::tcsetattr(terminal_fd, TCSADRAIN, &saved_mode);
}

bool take_repaint() {
  if (repaint_flag == 0) return false;
  repaint_flag = 0;
  return true;
}

void write_all(int fd, std::string_view bytes) { write_raw(fd, bytes.data(), bytes.size()); }

}  // namespace platform::tty
