// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <thread>

#include <vantwin/platform/signals.hpp>

namespace vantwin::platform::signals {
namespace {

// Lock-free atomics are safe to read from a handler.
std::array<std::atomic<Undo>, 8> undo_list{};
static_assert(std::atomic<Undo>::is_always_lock_free);

// The signals whose default action does not end the program; every other
// one does and is handled.
constexpr int not_ending_signals[] = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU};

bool ends_the_program(int sig) {
  return std::find(std::begin(not_ending_signals), std::end(not_ending_signals), sig) == std::end(not_ending_signals);
}

// The handler was reset to the default on entry: raised again, the signal
// ends the program as it would have without us.
void on_ending_signal(int sig) {
  const int saved_errno = errno;
  run_undo();
  unblock(sig);
  std::raise(sig);
  errno = saved_errno;
}

// The checks of ends that come as no signal; read between waits, never from
// a handler.
std::array<std::atomic<MustEnd>, 4> end_checks{};

}  // namespace

bool on_ending_signal(Undo undo) {
  for (auto& slot : undo_list)
    if (slot.load() == undo) return true;
  for (auto& slot : undo_list) {
    Undo empty = nullptr;
    if (slot.compare_exchange_strong(empty, undo)) return true;
  }
  return false;
}

void forget(Undo undo) {
  for (auto& slot : undo_list) {
    Undo expected = undo;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

void run_undo() noexcept {
  for (auto& slot : undo_list)
    if (const Undo undo = slot.load()) undo();
}

void end_as(int sig) {
  run_undo();
  handle(sig, SIG_DFL, 0);
  unblock(sig);
  std::raise(sig);
  std::_Exit(128 + sig);  // a signal whose default action does not end the program
}

void handle_ending_signals() {
  for (int sig = 1; sig <= SIGRTMAX; ++sig)
    if (ends_the_program(sig) && !ignored(sig))
      handle(sig, on_ending_signal, static_cast<int>(SA_RESETHAND | SA_NODEFER));
}

bool ignored(int sig) {
  struct sigaction current {};
  return ::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTTOU);
  action.sa_flags = flags;
  ::sigaction(sig, &action, nullptr);
}

EndCheck::EndCheck(MustEnd check) : check_(check) {
  for (auto& slot : end_checks) {
    MustEnd empty = nullptr;
    if (slot.compare_exchange_strong(empty, check)) return;
  }
  check_ = nullptr;  // the list is full: this one is not registered
}

EndCheck::~EndCheck() {
  for (auto& slot : end_checks) {
    MustEnd expected = check_;
    if (check_ != nullptr && slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

int must_end() {
  for (auto& slot : end_checks)
    if (const MustEnd check = slot.load())
      if (const int sig = check()) return sig;
  return 0;
}

void end_if_due() {
  if (const int sig = must_end()) end_as(sig);
}

void nap(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
    end_if_due();
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, check_interval));
  }
  end_if_due();
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace vantwin::platform::signals
