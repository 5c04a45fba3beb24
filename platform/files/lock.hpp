// SPDX-License-Identifier: MIT
#pragma once
// An exclusive lock that waits for another holder only so long.
#include <chrono>

namespace vantwin::platform::files {

// Takes the exclusive lock (flock) of `fd`, waiting at most about `limit`
// for another holder to let go: false when it did not. Signals keep their
// effect meanwhile; a SIGALRM sent from elsewhere ends the wait (false) and
// then acts as it would have.
bool lock_within(int fd, std::chrono::milliseconds limit);

}  // namespace vantwin::platform::files
