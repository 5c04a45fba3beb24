// SPDX-License-Identifier: MIT
// The signals that end the program, each raised in a child of the test's
// own: the undo list runs, then the child ends by that very signal.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <string>

#include <vantwin/platform/signals.hpp>

namespace signals = vantwin::platform::signals;

namespace {

int undo_fd = -1;
void note_undo() {
  const char done = 'u';
  [[maybe_unused]] const ssize_t n = ::write(undo_fd, &done, 1);
}

// How the child ended, and whether the undo list ran first.
struct Ending {
  int status = 0;
  bool undone = false;
};

// `sig` raised in a child that handles the ending signals, having found
// `ignored` ignored at its start and every other signal at its default.
Ending raised(int sig, int ignored = 0) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    undo_fd = fds[1];
    ::prctl(PR_SET_DUMPABLE, 0);  // no core files from SIGQUIT, SIGSEGV and the rest
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s <= SIGRTMAX; ++s) signals::handle(s, s == ignored ? SIG_IGN : SIG_DFL, 0);
    signals::on_ending_signal(note_undo);
    signals::handle_ending_signals();
    std::raise(sig);
    ::_exit(0);
  }
  ::close(fds[1]);
  Ending e;
  // A child stopped is a fault here: it is ended rather than waited for.
  if (::waitpid(pid, &e.status, WUNTRACED) == pid && WIFSTOPPED(e.status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  char done = 0;
  e.undone = ::read(fds[0], &done, 1) == 1;
  ::close(fds[0]);
  return e;
}

std::string name(int sig) { return std::to_string(sig) + " (" + ::strsignal(sig) + ")"; }

bool one_of(int sig, std::initializer_list<int> set) {
  for (int s : set)
    if (s == sig) return true;
  return false;
}

// Written from signal(7), not from the list the library keeps: the signals
// whose default action stops the program or does nothing.
constexpr std::initializer_list<int> stopping = {SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::initializer_list<int> harmless = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH};

// Whether `sig` raised at its default action ends a child, without the
// library: qemu-user keeps the top real-time signals for itself, and a
// program under it cannot have them delivered at all.
bool deliverable(int sig) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_DUMPABLE, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    ::_exit(0);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

// Up to SIGRTMAX, the real-time ones included. SIGKILL cannot be caught, and
// the C library keeps the two below SIGRTMIN for its threads. A signal the
// system cannot deliver even at its default is no test of the library: it
// is named and the test skipped, once every other signal has been checked.
TEST(Signals, EveryEndingSignalUndoesThenEndsByItself) {
  std::string undeliverable;
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    if (sig == SIGKILL || one_of(sig, stopping) || (sig >= 32 && sig < SIGRTMIN)) continue;
    const Ending e = raised(sig);
    if (one_of(sig, harmless)) {
      EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << name(sig) << ": status " << e.status;
      EXPECT_FALSE(e.undone) << name(sig);
      continue;
    }
    if (!WIFSIGNALED(e.status) && !e.undone && !deliverable(sig)) {
      undeliverable += " " + name(sig);
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == sig) << name(sig) << ": status " << e.status;
    EXPECT_TRUE(e.undone) << name(sig) << " ended without undoing";
  }
  if (!undeliverable.empty()) GTEST_SKIP() << "signals never delivered here, at their default either:" << undeliverable;
}

// nohup's SIGHUP, a shell's SIGINT for a background job: left ignored.
TEST(Signals, OneThatCameIgnoredStaysIgnored) {
  for (int sig : {SIGHUP, SIGINT}) {
    const Ending e = raised(sig, sig);
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << name(sig) << ": status " << e.status;
    EXPECT_FALSE(e.undone) << name(sig);
  }
}

}  // namespace
