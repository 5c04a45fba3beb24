/*
 * Switches the terminal on standard output to raw input and gives it back when the program leaves,
 * stops or is ended by a handled signal. prepare_restore() fills the byte buffers first, since the
 * handlers only send what is ready; enter() then saves the mode, and leave() and resume() switch
 * between the two modes. The `active` flag, shared with the handlers, says whether there is a mode
 * to restore. Handlers ask for a repaint through a second flag, which the program polls with
 * take_repaint().
 */
#include "platform/terminal/tty.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
// Kept after enter() so that on_continue() and resume() can set it again without working it out
// anew.
termios raw_mode{};
volatile std::sig_atomic_t active = 0;
volatile std::sig_atomic_t repaint_flag = 0;

// Prepared in advance for the signal handlers: cancel any sequence cut off
// mid-way, end a synchronized update, plain attributes, cursor shown.
constexpr std::string_view cancel_and_end_update = "\x18\x1b[?2026l";
char restore_bytes[256] = "\x18\x1b[?2026l\x1b[0m\x1b[?25h";
// The size less one leaves out the terminating NUL, which must not be sent.
std::size_t restore_length = sizeof "\x18\x1b[?2026l\x1b[0m\x1b[?25h" - 1;
char show_bytes[64] = "\x1b[?25h";
std::size_t show_length = sizeof "\x1b[?25h" - 1;

void write_raw(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // A non-blocking descriptor that is full is waited for, up to 100 ms at a time, and then
      // tried again. EINTR retries at once; other errors drop the rest without a report.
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
  write_raw(terminal_fd, restore_bytes, restore_length);
  ::tcsetattr(terminal_fd, TCSADRAIN, &saved_mode);
}

// Termination and crash signals: restore, then end by the same signal
// (the handler was reset to the default on entry).
void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  restore_from_handler();
  active = 0;
  // Raising the signal again, now with its default action, lets the parent process see which
  // signal ended the program.
  std::raise(sig);
  errno = saved_errno;
}

// Having caught SIGTSTP, the program must stop itself, and SIGSTOP cannot be caught. `active`
// stays set, so on_continue() knows to go back to raw mode.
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

std::optional<TerminalSize> size(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
  return TerminalSize{ws.ws_col, ws.ws_row};
}

void prepare_restore(std::string_view attributes_off, std::string_view cursor_shown) {
  std::string bytes = std::string(cancel_and_end_update) + std::string(attributes_off) + std::string(cursor_shown);
  restore_length = std::min(bytes.size(), sizeof restore_bytes);
  // Longer strings are cut to the buffers' sizes. The cursor bytes are also kept on their own, for
  // leave(), which sends no attributes.
  std::copy_n(bytes.begin(), restore_length, restore_bytes);
  show_length = std::min(cursor_shown.size(), sizeof show_bytes);
  std::copy_n(cursor_shown.begin(), show_length, show_bytes);
}

namespace {

void install_handlers() {
  // SA_RESETHAND restores the default action on entry and SA_NODEFER leaves the signal unblocked,
  // so the raise() in on_fatal_signal() takes effect at once.
  for (int sig : ending_signals) handle(sig, on_fatal_signal, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  handle(SIGTSTP, on_stop, SA_RESTART);
  handle(SIGCONT, on_continue, SA_RESTART);
  handle(SIGWINCH, on_resize, SA_RESTART);
}

}  // namespace

// Needs an earlier enter(), which fills raw_mode; does nothing while raw mode is on.
void resume() {
  if (active != 0) return;
  install_handlers();
  active = 1;
  ::tcsetattr(terminal_fd, TCSADRAIN, &raw_mode);
}

std::optional<std::string> refusal() {
  const std::string needed = "needs a terminal of at least " + std::to_string(page_columns) + "x" +
                             std::to_string(page_rows) + " on standard output, found ";
  if (::isatty(terminal_fd) == 0) return needed + "no terminal";
  const auto found = size(terminal_fd);
  if (!found || !found->fits_page()) {
    return needed +
           (found ? std::to_string(found->columns) + "x" + std::to_string(found->rows) : std::string("no size"));
  }
  return std::nullopt;
}

std::optional<std::string> enter() {
  if (::tcgetattr(terminal_fd, &saved_mode) != 0) return "cannot read the terminal's mode";
  raw_mode = saved_mode;
  // ISIG is left alone, so Ctrl-C and Ctrl-Z still send their signals.
  raw_mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  // Without these, Ctrl-S and Ctrl-Q arrive as keys and Enter stays a carriage return.
  raw_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  raw_mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // what we write is what the terminal gets
  // A read waits for one byte at least, with no timeout.
  raw_mode.c_cc[VMIN] = 1;
  raw_mode.c_cc[VTIME] = 0;

  // Handlers and flag come before the mode change, so a signal arriving in between still restores
  // the saved mode.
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
  write_raw(terminal_fd, show_bytes, show_length);
  ::tcsetattr(terminal_fd, TCSADRAIN, &saved_mode);
}

bool take_repaint() {
  if (repaint_flag == 0) return false;
  // Cleared before the caller repaints, so a resize during the repaint asks for another; several
  // signals before this call make one repaint.
  repaint_flag = 0;
  return true;
}

void write_all(int fd, std::string_view bytes) { write_raw(fd, bytes.data(), bytes.size()); }

}  // namespace platform::tty
