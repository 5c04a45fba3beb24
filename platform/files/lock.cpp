// SPDX-License-Identifier: MIT
#include <sys/file.h>
#include <sys/time.h>

#include <cerrno>
#include <csignal>

#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/lock.hpp>

namespace vantwin::platform::files {
namespace {

// Once the wait is over the timer rings again at this pace, so that a ring
// that came just before the wait began cannot leave it waiting for good.
constexpr suseconds_t again_us = 100'000;

volatile std::sig_atomic_t timer_rang = 0;
volatile std::sig_atomic_t sent_from_elsewhere = 0;

// The timer's ring comes from the kernel; kill(), sigqueue() and tgkill()
// give codes of zero or below.
void on_alarm(int, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code <= 0)
    sent_from_elsewhere = 1;
  else
    timer_rang = 1;
}

// A timer that interrupts a wait after `limit`; SIGALRM's handler, the
// timer and the signal mask are put back when it goes, and a SIGALRM sent
// meanwhile is raised then, to act as it would have.
class Alarm {
 public:
  explicit Alarm(std::chrono::milliseconds limit) {
    timer_rang = 0;
    sent_from_elsewhere = 0;
    struct sigaction ring {};
    ring.sa_sigaction = on_alarm;
    ring.sa_flags = SA_SIGINFO;  // no SA_RESTART: the wait is to end
    sigemptyset(&ring.sa_mask);
    ::sigaction(SIGALRM, &ring, &saved_action_);
    came_ignored_ = saved_action_.sa_handler == SIG_IGN;
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarm, &saved_mask_);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
    itimerval timer{{0, again_us}, {static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)}};
    ::setitimer(ITIMER_REAL, &timer, &saved_timer_);
  }
  ~Alarm() {
    ::setitimer(ITIMER_REAL, &saved_timer_, nullptr);
    ::sigaction(SIGALRM, &saved_action_, nullptr);
    ::sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    if (sent_from_elsewhere != 0 && !came_ignored_) std::raise(SIGALRM);
  }
  Alarm(const Alarm&) = delete;
  Alarm& operator=(const Alarm&) = delete;

  // The wait is over: the time is up, or SIGALRM came from elsewhere and is
  // to act now.
  bool over() const { return timer_rang != 0 || (sent_from_elsewhere != 0 && !came_ignored_); }

 private:
  struct sigaction saved_action_ {};
  bool came_ignored_ = false;
  sigset_t saved_mask_{};
  itimerval saved_timer_{};
};

}  // namespace

bool lock_within(int fd, std::chrono::milliseconds limit) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) throw Error(error_number_for(errno));
  Alarm alarm(limit);
  while (!alarm.over()) {
    if (::flock(fd, LOCK_EX) == 0) return true;
    if (errno != EINTR) throw Error(error_number_for(errno));
  }
  return false;
}

}  // namespace vantwin::platform::files
