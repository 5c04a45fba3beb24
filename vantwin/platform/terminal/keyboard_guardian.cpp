// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <vantwin/platform/signals.hpp>
#include <vantwin/platform/terminal/keyboard_guardian.hpp>

namespace vantwin::platform::guardian {
namespace {

// Where the guardian keeps the console and its end of the socket.
constexpr int console_fd = 3, watch_fd = 4;

// The console by its name, for when the descriptor held dies with the
// session (a session's leader ending hangs its terminal up).
char console_path[256];

// The kernel lets only a process whose controlling terminal the console is
// set its keyboard's mode. Where the session ended with the program (its
// leader killed with the job), the console was hung up and is nobody's:
// the guardian opens it afresh and takes it as a session of its own for
// the moment it needs, letting go by ending. The dying session may take a
// moment to let go of it.
void put_back(int fd, int mode) {
  for (int tries = 0; tries < 40; ++tries) {
    if (::ioctl(fd, KDSKBMODE, mode) == 0) break;
    if (errno == EIO && console_path[0] != 0) {
      const int fresh = ::open(console_path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
      if (fresh < 0) return;
      ::dup2(fresh, fd);
      ::close(fresh);
      continue;
    }
    if (errno != EPERM) return;
    if (::getsid(0) != ::getpid()) ::setsid();
    if (::ioctl(fd, TIOCSCTTY, 0) != 0) ::usleep(25'000);
  }
  ::tcflush(fd, TCIFLUSH);  // key codes still queued would reach the shell as bytes
}

// Signals that would end it before the program's end closes are ignored;
// the handlers it inherited are the program's, not its own.
void ignore_signals() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP || sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL ||
        sig == SIGABRT || sig == SIGCHLD)
      continue;
    ::signal(sig, SIG_IGN);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Nothing but the console and its end: standard input, output and error
// on /dev/null (a harness reading the program's error until its end must
// not wait for the guardian), every other descriptor closed.
bool keep_only(int fd, int watch) {
  const int high_fd = ::fcntl(fd, F_DUPFD, 10), high_watch = ::fcntl(watch, F_DUPFD, 10);
  if (high_fd < 0 || high_watch < 0) return false;
  if (::dup2(high_fd, console_fd) < 0 || ::dup2(high_watch, watch_fd) < 0) return false;
  ::close_range(watch_fd + 1, ~0U, 0);
  const int null = ::open("/dev/null", O_RDWR);
  for (int std_fd = 0; std_fd <= 2; ++std_fd) ::dup2(null, std_fd);
  if (null > 2) ::close(null);
  return true;
}

[[noreturn]] void guard(int mode, void (*restore)(int, int)) {
  Watch watch;
  for (;;) {
    char message = 0;
    const ssize_t n = ::read(watch_fd, &message, 1);
    if (n == 1) {
      watch.heard(message);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (watch.must_restore()) (restore != nullptr ? restore : put_back)(console_fd, mode);
    ::_exit(0);
  }
}

}  // namespace

int start(int fd, int mode, void (*restore)(int, int)) {
  if (::ttyname_r(fd, console_path, sizeof console_path) != 0) console_path[0] = 0;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  // Twice forked, so that it is no child of the program's (whose waits it
  // must not disturb) and init reaps it. Signals are held meanwhile: the
  // program's handlers (the terminal's mode put back) must not run in a
  // copy of it.
  signals::Held held;
  const pid_t middle = ::fork();
  if (middle == 0) {
    ::setpgid(0, 0);
    const pid_t guardian = ::fork();
    if (guardian != 0) ::_exit(guardian > 0 ? 0 : 1);
    ignore_signals();
    if (::chdir("/") != 0 || !keep_only(fd, ends[1])) ::_exit(1);
    guard(mode, restore);
  }
  ::close(ends[1]);
  int status = 0;
  // Where SIGCHLD is ignored the kernel reaps the middle one itself.
  const bool reaped = middle > 0 && (::waitpid(middle, &status, 0) == middle || errno == ECHILD);
  if (!reaped || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ::close(ends[0]);
    return -1;
  }
  return ends[0];
}

bool tell(int end, char message) { return ::send(end, &message, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1; }

}  // namespace vantwin::platform::guardian
