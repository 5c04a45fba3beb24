// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <vantwin/platform/runtime/error.hpp>
#include <vantwin/platform/runtime/file_io.hpp>
#include <vantwin/platform/runtime/files.hpp>
#include <vantwin/platform/runtime/replace.hpp>
#include <vantwin/platform/runtime/signals.hpp>

namespace vantwin::platform::files {
namespace {

[[noreturn]] void fail(int err) { throw Error(error_number_for(err)); }

// The new file of a rename under way: a fixed buffer a signal handler may
// read, and whether it names a file of ours.
char unfinished[PATH_MAX];
volatile std::sig_atomic_t unfinished_live = 0;

// A signal that ends the program during the write takes the new file along.
void remove_unfinished() {
  if (unfinished_live != 0) ::unlink(unfinished);
}

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name stands for: symbolic links followed to their target,
// which may not exist yet.
struct Target {
  std::string path;
  bool exists = false;
  struct stat st {};
};

Target target_of(const std::string& name) {
  Target t;
  t.path = name;
  for (int hop = 0; hop < 40; ++hop) {
    if (::lstat(t.path.c_str(), &t.st) != 0) {
      if (errno != ENOENT) fail(errno);
      return t;
    }
    if (!S_ISLNK(t.st.st_mode)) {
      t.exists = true;
      return t;
    }
    std::vector<char> link(PATH_MAX);
    const ssize_t n = ::readlink(t.path.c_str(), link.data(), link.size());
    if (n < 0) fail(errno);
    if (static_cast<std::size_t>(n) >= link.size()) fail(ENAMETOOLONG);
    const std::string to(link.data(), static_cast<std::size_t>(n));
    t.path = to.front() == '/' ? to : directory_of(t.path) + to;
  }
  fail(ELOOP);
}

// A write beyond the file size limit fails with EFBIG (61) while this
// lives, instead of ending the program by SIGXFSZ.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &saved_);
  }
  ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &saved_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction saved_ {};
};

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = io().write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void pwrite_all(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t n = io().pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
}

// Errors that say a file's identity cannot be given to a new file (its
// owner, group or attributes are not ours to set), or that the directory
// takes no new file: the file is then rewritten in place instead.
bool keeps_identity_only_in_place(int err) { return err == EPERM || err == EACCES || err == ENOTSUP; }

// The new file beside the old one, removed unless it was put in place.
class NewFile {
 public:
  explicit NewFile(const std::string& path) {
    const std::string name = directory_of(path) + "." + base_of(path) + ".XXXXXX";
    if (name.size() >= sizeof unfinished) fail(ENAMETOOLONG);
    std::memcpy(unfinished, name.c_str(), name.size() + 1);
    signals::on_ending_signal(remove_unfinished);
    unfinished_live = 1;
    fd_ = io().mkstemp(unfinished);
    if (fd_ < 0) {
      err_ = errno;
      unfinished_live = 0;
    }
  }
  ~NewFile() {
    if (fd_ >= 0) io().close(fd_);
    if (unfinished_live != 0) io().unlink(unfinished);
    unfinished_live = 0;
    signals::forget(remove_unfinished);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return fd_; }
  int error() const { return err_; }
  // Closes it and renames it over `path`.
  void put_in_place(const std::string& path) {
    const int fd = fd_;
    fd_ = -1;
    if (io().close(fd) != 0 || io().rename(unfinished, path.c_str()) != 0) fail(errno);
    unfinished_live = 0;
  }

 private:
  int fd_ = -1;
  int err_ = 0;
};

// The old file's extended attributes (its ACL among them) on the new one;
// false when they are not ours to set.
bool copy_attributes(const std::string& from, int to) {
  ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
  if (size < 0 && errno == ENOTSUP) return true;  // a file system without them
  if (size < 0) fail(errno);
  std::vector<char> names(static_cast<std::size_t>(size));
  size = ::llistxattr(from.c_str(), names.data(), names.size());
  if (size < 0) fail(errno);
  for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
    const ssize_t length = ::lgetxattr(from.c_str(), name, nullptr, 0);
    if (length < 0) fail(errno);
    std::vector<char> value(static_cast<std::size_t>(length));
    if (::lgetxattr(from.c_str(), name, value.data(), value.size()) < 0) fail(errno);
    if (io().fsetxattr(to, name, value.data(), value.size(), 0) != 0) {
      if (keeps_identity_only_in_place(errno)) return false;
      fail(errno);
    }
  }
  return true;
}

// The old file's owner, group, mode and attributes on the new file; false
// when they cannot all be given to it.
bool give_identity(const Target& old, int fd) {
  struct stat mine {};
  if (::fstat(fd, &mine) != 0) fail(errno);
  if ((mine.st_uid != old.st.st_uid || mine.st_gid != old.st.st_gid) &&
      io().fchown(fd, old.st.st_uid, old.st.st_gid) != 0) {
    if (keeps_identity_only_in_place(errno)) return false;
    fail(errno);
  }
  if (io().fchmod(fd, old.st.st_mode & 07777) != 0) {
    if (keeps_identity_only_in_place(errno)) return false;
    fail(errno);
  }
  return copy_attributes(old.path, fd);
}

void sync_directory(const std::string& path) {
  const std::string directory = directory_of(path).empty() ? "." : directory_of(path);
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // the rename itself, on disk
    ::close(dir);
  }
}

// The new contents in a new file, flushed, given the old one's identity
// and renamed over it in one step. False, with nothing changed, when the
// identity cannot be kept that way or the directory takes no new file.
bool replace_by_rename(const Target& target, std::string_view contents) {
  NewFile file(target.path);
  if (file.fd() < 0) {
    if (target.exists && keeps_identity_only_in_place(file.error())) return false;
    fail(file.error());
  }
  write_all(file.fd(), contents);
  if (io().fsync(file.fd()) != 0) fail(errno);
  if (target.exists) {
    if (!give_identity(target, file.fd())) return false;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (io().fchmod(file.fd(), 0666 & ~mask) != 0) fail(errno);
  }
  file.put_in_place(target.path);
  sync_directory(target.path);
  return true;
}

// The old file, open for rewriting in place and locked against another
// run doing the same; the first bytes it had, to put back on failure.
class OpenInPlace {
 public:
  explicit OpenInPlace(const Target& target) {
    fd_ = io().open(target.path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd_ < 0) fail(errno);
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat now {};
    if (::fstat(fd_, &now) != 0) fail(errno);
    // Another file put there since we looked: not the one we were to write.
    if (!S_ISREG(now.st_mode) || now.st_dev != target.st.st_dev || now.st_ino != target.st.st_ino) fail(EACCES);
    size_ = now.st_size;
  }
  ~OpenInPlace() {
    if (fd_ >= 0) io().close(fd_);  // the lock goes with it
  }
  OpenInPlace(const OpenInPlace&) = delete;
  OpenInPlace& operator=(const OpenInPlace&) = delete;

  int fd() const { return fd_; }
  off_t size() const { return size_; }

 private:
  int fd_ = -1;
  off_t size_ = 0;
};

// Rewrites the file where it is. Its first field, the only part ever read,
// is the old one or the new one at every moment: the file is first made
// long enough (old bytes, then zeros after them), then the new contents go
// over its start in one write, within the first page, and only then is it
// cut to their length. A failure puts the old bytes and length back (all of
// them for any file of a sane size; past a mebibyte, those overwritten).
void rewrite_in_place(const Target& target, std::string_view contents) {
  constexpr off_t kept_whole = 1024 * 1024;
  OpenInPlace file(target);
  const auto new_size = static_cast<off_t>(contents.size());
  const off_t keep = file.size() <= kept_whole ? file.size() : std::min(file.size(), new_size);
  std::string old(static_cast<std::size_t>(keep), '\0');
  if (!old.empty()) {
    const ssize_t n = io().pread(file.fd(), old.data(), old.size(), 0);
    if (n < 0) fail(errno);
    if (static_cast<std::size_t>(n) != old.size()) fail(EIO);
  }
  auto put_back = [&] {
    if (!old.empty()) (void)io().pwrite(file.fd(), old.data(), old.size(), 0);
    (void)io().ftruncate(file.fd(), file.size());
  };
  try {
    if (new_size > file.size())
      pwrite_all(file.fd(), std::string(static_cast<std::size_t>(new_size - file.size()), '\0'), file.size());
    pwrite_all(file.fd(), contents, 0);
    if (io().fsync(file.fd()) != 0) fail(errno);
    if (new_size < file.size()) {
      if (io().ftruncate(file.fd(), new_size) != 0) fail(errno);
      if (io().fsync(file.fd()) != 0) fail(errno);
    }
  } catch (const Error&) {
    put_back();
    throw;
  }
}

}  // namespace

namespace {

void check(const Target& target) {
  if (!target.exists) return;
  if (!S_ISREG(target.st.st_mode)) throw Error(error_number::access_refused);  // a directory, a FIFO, a device
  if (::access(target.path.c_str(), W_OK) != 0) throw Error(error_number::access_refused);
  if (::geteuid() == 0 && (target.st.st_mode & 0222) == 0) throw Error(error_number::access_refused);
}

}  // namespace

void check_replaceable(const std::string& name) { check(target_of(name)); }

void replace_file(const std::string& name, std::string_view contents) {
  FileSizeSignalIgnored over_the_limit_fails;
  const Target target = target_of(name);
  check(target);
  // A rename gives a new file: ours, so it keeps the old one's identity only
  // where we may give it the old owner, and the links only where there is one.
  const bool rename_may_keep =
      !target.exists || (target.st.st_nlink == 1 && (target.st.st_uid == ::geteuid() || ::geteuid() == 0));
  if (rename_may_keep && replace_by_rename(target, contents)) return;
  rewrite_in_place(target, contents);
}

}  // namespace vantwin::platform::files
