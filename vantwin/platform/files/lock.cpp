// SPDX-License-Identifier: MIT
#include <sys/file.h>

#include <algorithm>
#include <cerrno>

#include <vantwin/platform/files/lock.hpp>
#include <vantwin/platform/signals.hpp>

namespace vantwin::platform::files {
namespace {

// Tries come quickly at first, for another run's write of a few
// milliseconds, then every check_interval. A blocking flock would sleep
// through an end of the run that sends no signal, and flock keeps no queue
// anyway, so waiting in it is no fairer than trying again.
constexpr std::chrono::milliseconds first_nap{1};

}  // namespace

int lock_within(int fd, LockKind kind, std::chrono::milliseconds limit) {
  const int operation = (kind == LockKind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (auto nap = first_nap;; nap = std::min(nap * 2, signals::check_interval)) {
    if (::flock(fd, operation) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return EWOULDBLOCK;
    signals::nap(std::min(nap, left));
  }
}

}  // namespace vantwin::platform::files
