// SPDX-License-Identifier: MIT
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/files/lock.hpp>
#include <vantwin/platform/signals.hpp>

namespace vantwin::platform::files {
namespace {

// What a lock held elsewhere gives a try that would block: EWOULDBLOCK
// (EAGAIN) locally, EACCES on cifs, as fcntl's locks say it on NFS.
constexpr int held_elsewhere[] = {EWOULDBLOCK, EAGAIN, EACCES};

// The signal that wakes a blocked flock: one whose default is to ignore it,
// and that nothing of ours otherwise takes (no socket here has urgent data).
constexpr int wake_signal = SIGURG;

void woken(int) {}

// A timer that sends wake_signal to this thread every check_interval while
// it lives, its handler without SA_RESTART so that flock returns EINTR. A
// blocking flock is woken by the kernel the moment the holder lets go; a
// series of tries would find the lock free only by chance against a holder
// that takes it again at once (a writer in a loop).
class Waking {
 public:
  Waking() {
    struct sigaction wake {};
    wake.sa_handler = woken;
    sigemptyset(&wake.sa_mask);
    if (::sigaction(wake_signal, &wake, &saved_action_) != 0) return;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, wake_signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, &saved_mask_);
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = wake_signal;
    event._sigev_un._tid = ::gettid();
    armed_ = ::timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    if (!armed_) {
      restore();
      return;
    }
    const auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(signals::check_interval).count();
    const struct itimerspec every = {{0, step}, {0, step}};
    if (::timer_settime(timer_, 0, &every, nullptr) != 0) {
      ::timer_delete(timer_);
      armed_ = false;
      restore();
    }
  }
  ~Waking() {
    if (!armed_) return;
    ::timer_delete(timer_);
    restore();
  }
  Waking(const Waking&) = delete;
  Waking& operator=(const Waking&) = delete;
  bool armed() const { return armed_; }

 private:
  void restore() {
    ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    ::sigaction(wake_signal, &saved_action_, nullptr);
  }
  struct sigaction saved_action_ {};
  sigset_t saved_mask_{};
  timer_t timer_{};
  bool armed_ = false;
};

int try_lock(int fd, int operation) {
  while (io().flock(fd, operation) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

}  // namespace

bool is_lock_conflict(int err) { return among(err, held_elsewhere); }

int lock_within(int fd, LockKind kind, std::chrono::milliseconds limit) {
  const int operation = kind == LockKind::shared ? LOCK_SH : LOCK_EX;
  const int first = try_lock(fd, operation | LOCK_NB);
  if (!is_lock_conflict(first)) return first;
  const auto until = std::chrono::steady_clock::now() + limit;
  const Waking waking;
  for (;;) {
    signals::end_if_due();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return EWOULDBLOCK;
    // Without the timer (none left to this process), tries between naps.
    const int err = waking.armed() ? (io().flock(fd, operation) == 0 ? 0 : errno) : try_lock(fd, operation | LOCK_NB);
    if (err == 0) return 0;
    if (err == EINTR) continue;
    if (!is_lock_conflict(err)) return err;
    // A blocking lock refused at once (cifs), or a try that found it held.
    signals::nap(std::min(signals::check_interval, left));
  }
}

}  // namespace vantwin::platform::files
