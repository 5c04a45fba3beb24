// SPDX-License-Identifier: MIT
#pragma once
// A file's lock (flock), waiting for another holder only so long.
#include <chrono>

namespace vantwin::platform::files {

enum class LockKind { shared, exclusive };

// How long a read or a write of a file waits for another's lock: long
// enough for another run's own write (milliseconds); short enough that a
// holder of the lock cannot hold up the dialog or the hand-over.
inline constexpr std::chrono::seconds lock_wait{2};

// Whether `err`, from a lock's try, means another holds it: EWOULDBLOCK,
// and EACCES as network file systems say it.
bool is_lock_conflict(int err);

// Takes the lock of `fd`, shared (a reader) or exclusive (a writer),
// waiting at most about `limit` for other holders to let go: 0, or
// EWOULDBLOCK when they did not, or the errno of a file that cannot be
// locked at all (ENOLCK where the file system keeps no locks). It waits
// blocked in flock, so that it has the lock as soon as the holder lets go,
// however soon the holder would take it again; a timer wakes it every
// signals::check_interval (by SIGURG, handled only meanwhile), so signals
// keep their effect and an end of the run that comes as no signal (a
// terminal hung up with SIGHUP ignored) ends it within that time.
int lock_within(int fd, LockKind kind, std::chrono::milliseconds limit);

}  // namespace vantwin::platform::files
