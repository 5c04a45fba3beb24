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

std::string first_bytes(int fd, off_t count) {
  std::string bytes(static_cast<std::size_t>(count), '\0');
  if (bytes.empty()) return bytes;
  for (std::size_t got = 0; got < bytes.size();) {
    const ssize_t n = io().pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    if (n == 0) fail(EIO);  // shorter than it said it was
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

void flush(int fd) {
  if (io().fsync(fd) != 0) fail(errno);
}

// The file is first made long enough (old bytes, then zeros after them),
// then the new contents go over its start in one write, within the first
// page, and only then is it cut to their length; so its first field is the
// old one or the new one at every moment.
void put_new(int fd, std::string_view contents, off_t size) {
  const auto new_size = static_cast<off_t>(contents.size());
  if (new_size > size) write_all(fd, std::string(static_cast<std::size_t>(new_size - size), '\0'), size);
  write_all(fd, contents, 0);
  flush(fd);
  if (new_size < size) {
    if (io().ftruncate(fd, new_size) != 0) fail(errno);
    flush(fd);
  }
}

}  // namespace

Fd rewrite_in_place(const Place& place, std::string_view contents, bool only_a_record) {
  Fd file = open_locked(place);
  const off_t size = stat_of(file.get()).st_size;
  const auto new_size = static_cast<off_t>(contents.size());
  const std::string old = first_bytes(file.get(), size <= kept_whole ? size : std::min(size, new_size));
  if (only_a_record && (size > kept_whole || !holds_a_record(old))) refuse(Refusal::not_a_record);
  signals::end_if_due();  // nothing is changed once the run must end
  const signals::Held held;
  try {
    put_new(file.get(), contents, size);
  } catch (const Error&) {
    if (!old.empty()) (void)io().pwrite(file.get(), old.data(), old.size(), 0);
    (void)io().ftruncate(file.get(), size);
    throw;
  }
  ::flock(file.get(), LOCK_UN);  // the descriptor may be kept; the lock is not
  return file;
}

}  // namespace vantwin::platform::files
