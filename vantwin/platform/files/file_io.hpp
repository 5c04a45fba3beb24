// SPDX-License-Identifier: MIT
#pragma once
// The system calls the file channels make, behind a table so that tests can
// make any one of them fail, or pause in it.
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <optional>
#include <set>
#include <string_view>

struct error_context;

namespace vantwin::platform::files {

struct Io {
  // Every open of a file to read or write it, or to make one (O_CREAT,
  // O_TMPFILE); not the steps of finding where a name leads.
  int (*openat)(int dir, const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* buffer, size_t size);
  ssize_t (*pread)(int fd, void* buffer, size_t size, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, size_t size, off_t offset);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  // libacl's: the mode and the access control list.
  int (*perm_copy_fd)(const char* from_path, int from, const char* to_path, int to, error_context* context);
  // libattr's: the other extended attributes, as /etc/xattr.conf allows.
  int (*attr_copy_fd)(const char* from_path, int from, const char* to_path, int to,
                      int (*check)(const char*, error_context*), error_context* context);
  int (*ftruncate)(int fd, off_t length);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  // Only ever with RENAME_EXCHANGE: nothing is renamed over another file.
  int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
  int (*close)(int fd);
  int (*unlinkat)(int dir, const char* path, int flags);
  // Whether the record may be written, as the file system says it now (on
  // NFS the server's word, where a cached name still opens).
  int (*faccessat)(int dir, const char* path, int mode, int flags);
  // What file system a directory is on.
  int (*fstatfs)(int fd, struct statfs* about);
  int (*flock)(int fd, int operation);
};

// The real calls.
const Io& system_io();
// What the channels use; tests swap it, under a ScopedIo.
Io& io();

// The devices whose file system refused an exchange as one it has none of,
// learned on the first refusal and kept for the run.
std::set<dev_t>& no_exchange_devices();

// Puts the table back as it was when it goes, and forgets what the calls
// taught meanwhile (a refusal injected is no file system's).
class ScopedIo {
 public:
  ScopedIo() : saved_(io()), learned_(no_exchange_devices()) {}
  ~ScopedIo() {
    io() = saved_;
    no_exchange_devices() = learned_;
  }
  ScopedIo(const ScopedIo&) = delete;
  ScopedIo& operator=(const ScopedIo&) = delete;

 private:
  Io saved_;
  std::set<dev_t> learned_;
};

// Throws the error number for a failed call's errno.
[[noreturn]] void fail(int err);

// Why a write was refused, beyond its error number: noted where it is
// refused, taken by the channel that tells its caller.
enum class Refusal { none, in_use, changed, not_a_record, read_only };
// Notes `why`, then throws 75.
[[noreturn]] void refuse(Refusal why);
// Fails as fail(err) does, noting a lock held elsewhere as such.
[[noreturn]] void fail_locked(int err);
// The refusal noted last, forgotten as it is taken.
Refusal take_refusal();

// Whether `err` is one of `errors`.
template <std::size_t n>
bool among(int err, const int (&errors)[n]) {
  for (int e : errors)
    if (e == err) return true;
  return false;
}

// Writes all of `bytes`, at `at` or else at the file's position; a write
// that takes nothing counts as a full disk. 0, or the errno.
int put_all(int fd, std::string_view bytes, std::optional<off_t> at = std::nullopt);
// The same, throwing the error number.
void write_all(int fd, std::string_view bytes, std::optional<off_t> at = std::nullopt);

}  // namespace vantwin::platform::files
