// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/files/in_place.hpp>
#include <vantwin/platform/files/lock.hpp>
#include <vantwin/platform/files/record_form.hpp>
#include <vantwin/platform/signals.hpp>

namespace vantwin::platform::files {
namespace {

// The old contents kept whole to put back on failure, up to this size; past
// it (no record is that long) only the bytes that are overwritten.
constexpr off_t kept_whole = 1024 * 1024;

// The file, opened and locked, and still under its name after the wait (a
// file renamed over it meanwhile is the record now, and stays).
Fd open_locked(const Place& place) {
  Fd fd = reopen(place, O_RDWR);
  if (const int err = lock_within(fd.get(), LockKind::exclusive, lock_wait)) fail_locked(err);
  if (!still_names(place, id_of(place.st))) refuse(Refusal::changed);
  return fd;
}

// The file's bytes from its start to its end, at most `limit`: what it
// holds under the lock, whatever length a cache still gives (cifs keeps a
// file's length for its actimeo, though another machine's write, done
// before the lock was had, has changed it since). A read refused for a lock
// held elsewhere (SMB's locks bind reads too) is said as such.
std::string first_bytes(int fd, std::size_t limit) {
  std::string bytes;
  char block[4096];
  while (bytes.size() < limit) {
    const std::size_t want = std::min(sizeof block, limit - bytes.size());
    const ssize_t n = io().pread(fd, block, want, static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_locked(errno);
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  return bytes;
}

// What a put_new that failed had changed, so that just that is undone: the
// bytes over the old ones, the file's length.
struct Changed {
  bool bytes = false;
  bool length = false;
};

// The file is first made long enough (old bytes, then zeros after them),
// then the new contents go over its start in one write, within the first
// page, and only then is it cut to their length; so its first field is the
// old one or the new one at every moment. 0, or the errno of the step that
// failed. A write refused for a lock held elsewhere (SMB's locks bind
// writes: another client that holds one, which the lock here did not
// exclude) wrote nothing: it changed nothing to undo, and undoing it would
// change the other's file.
int put_new(int fd, std::string_view contents, off_t size, Changed& changed) {
  const auto new_size = static_cast<off_t>(contents.size());
  if (new_size > size) {
    const int err = put_all(fd, std::string(static_cast<std::size_t>(new_size - size), '\0'), size);
    changed.length = err == 0 || !is_lock_conflict(err);
    if (err != 0) return err;
  }
  const int err = put_all(fd, contents, 0);
  changed.bytes = err == 0 || !is_lock_conflict(err);
  if (err != 0) return err;
  if (io().fsync(fd) != 0) return errno;
  if (new_size < size) {
    if (io().ftruncate(fd, new_size) != 0) return errno;
    changed.length = true;
    if (io().fsync(fd) != 0) return errno;
  }
  return 0;
}

}  // namespace

Fd rewrite_in_place(const Place& place, std::string_view contents, bool only_a_record) {
  Fd file = open_locked(place);
  const auto new_size = static_cast<off_t>(contents.size());
  std::string old = first_bytes(file.get(), static_cast<std::size_t>(kept_whole) + 1);
  auto size = static_cast<off_t>(old.size());
  if (size > kept_whole) {  // no record: only the bytes overwritten are kept
    size = std::max(size, stat_of(file.get()).st_size);
    old.resize(static_cast<std::size_t>(std::min(size, new_size)));
  }
  if (only_a_record && (size > kept_whole || !holds_a_record(old))) refuse(Refusal::not_a_record);
  signals::end_if_due();  // nothing is changed once the run must end
  const signals::Held held;
  Changed changed;
  if (const int err = put_new(file.get(), contents, size, changed)) {
    if (changed.bytes && !old.empty()) (void)io().pwrite(file.get(), old.data(), old.size(), 0);
    if (changed.length) (void)io().ftruncate(file.get(), size);
    fail_locked(err);
  }
  ::flock(file.get(), LOCK_UN);  // the descriptor may be kept; the lock is not
  return file;
}

}  // namespace vantwin::platform::files
