// SPDX-License-Identifier: MIT
#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/files/lock.hpp>

namespace vantwin::platform::files {
namespace {

// No descriptor of ours passes to the main module.
int openat_cloexec(int dir, const char* path, int flags, mode_t mode) {
  return ::openat(dir, path, flags | O_CLOEXEC, mode);
}

const Io real_io = {openat_cloexec, ::read,      ::write,     ::pread,    ::pwrite,      ::fsync,
                    ::fchmod,       ::fchown,   ::perm_copy_fd, ::attr_copy_fd, ::ftruncate, ::linkat,
                    ::renameat2,    ::close,    ::unlinkat,  ::faccessat, ::fstatfs,     ::flock};
// A copy, so that a call swapped in through io() leaves real_io as it was.
Io current_io = real_io;

// One slot for all channels: a later refusal overwrites an earlier one, and it stays until taken,
// so Channels empties it before a call whose refusal it wants to read.
Refusal noted = Refusal::none;

}  // namespace

const Io& system_io() { return real_io; }

std::set<dev_t>& no_exchange_devices() {
  static std::set<dev_t> devices;
  return devices;
}
Io& io() { return current_io; }

int put_all(int fd, std::string_view bytes, std::optional<off_t> at) {
  while (!bytes.empty()) {
    const ssize_t n =
        at ? io().pwrite(fd, bytes.data(), bytes.size(), *at) : io().write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno and could be repeated without end, so the loop stops
    // here.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    // pwrite leaves the file position alone, so the offset is moved here: 4 of 10 bytes taken at
    // 100 leave 6 for 104.
    if (at) *at += n;
  }
  return 0;
}

void write_all(int fd, std::string_view bytes, std::optional<off_t> at) {
  if (const int err = put_all(fd, bytes, at)) fail(err);
}

void fail(int err) { throw Error(error_number_for(err)); }

void refuse(Refusal why) {
  noted = why;
  throw Error(error_number::access_refused);
}

void fail_locked(int err) {
  // refuse() does not return, so a lock conflict ends as 75 with in_use noted, and only other
  // errors reach fail().
  if (is_lock_conflict(err)) refuse(Refusal::in_use);
  fail(err);
}

Refusal take_refusal() { return std::exchange(noted, Refusal::none); }

}  // namespace vantwin::platform::files
