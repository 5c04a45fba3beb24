// SPDX-License-Identifier: MIT
#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <optional>

#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/files/in_place.hpp>
#include <vantwin/platform/files/lock.hpp>
#include <vantwin/platform/files/new_file.hpp>
#include <vantwin/platform/files/record_form.hpp>
#include <vantwin/platform/files/replace.hpp>
#include <vantwin/platform/signals.hpp>

namespace vantwin::platform::files {
namespace {

// A new file cannot be given the old one's identity (its owner, group or
// attributes are not ours to set), or the directory takes no new file.
constexpr int identity_refused[] = {EPERM, EACCES, ENOTSUP};
// The exchange is refused: an append-only directory, a file mounted over the
// name, another file system; or a file system that cannot exchange two names
// (EINVAL; ENOSYS before Linux 3.15). Rewriting in place is then the one way
// that cannot hit a file put under the name meanwhile.
constexpr int exchange_refused[] = {EPERM, EBUSY, EXDEV, EINVAL, ENOSYS, EOPNOTSUPP};
// Of those, what a file system says that can never exchange two names.
constexpr int never_exchanges[] = {EINVAL, ENOSYS};
// No room for a new file, where the old one's own block still takes the
// record (any record of 257 bytes fits in a first block).
constexpr int disk_full[] = {ENOSPC, EDQUOT};

// The directory's attribute flags (chattr) say it takes no rename: from the
// directory opened for reading, else as statx reports them.
bool directory_keeps_its_names(const Place& place) {
  Fd readable(::openat(place.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  int flags = 0;
  if (readable.valid() && ::ioctl(readable.get(), FS_IOC_GETFLAGS, &flags) == 0)
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
  struct statx about {};
  return ::statx(place.dir.get(), "", AT_EMPTY_PATH, 0, &about) == 0 &&
         (about.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
}

std::optional<std::uint64_t> mount_of(int fd) {
  struct statx about {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &about) != 0 || (about.stx_mask & STATX_MNT_ID) == 0)
    return std::nullopt;
  return about.stx_mnt_id;
}

// A file mounted over its name (a bind mount, as a container gets one file
// from its host) cannot be renamed over.
bool mounted_over(const Place& place) {
  const auto file = mount_of(place.file.get()), dir = mount_of(place.dir.get());
  if (file && dir) return *file != *dir;
  struct stat st {};
  return ::fstat(place.dir.get(), &st) == 0 && st.st_dev != place.st.st_dev;
}

// File systems that exchange no names, by their statfs magic: NFS and SMB
// (cifs, smb3; smbfs of old), measured; a new file there can only ever be
// made and removed again, seen meanwhile by every other machine. A magic
// is 32 bits: f_type is a long on 64-bit systems and a signed int on
// 32-bit ones, where SMB's read negative.
constexpr std::uint32_t no_exchange_magic[] = {0x6969, 0xFF534D42, 0xFE534D42, 0x517B};

dev_t device_of(const Place& place) {
  struct stat st {};
  return ::fstat(place.dir.get(), &st) == 0 ? st.st_dev : place.st.st_dev;
}

bool exchanges_no_names(const Place& place) {
  struct statfs about {};
  if (io().fstatfs(place.dir.get(), &about) == 0) {
    for (const std::uint32_t magic : no_exchange_magic)
      if (static_cast<std::uint32_t>(about.f_type) == magic) return true;
  }
  return no_exchange_devices().count(device_of(place)) != 0;
}

// Why a new file could not keep the record, each known before one is made.
constexpr bool (*only_in_place[])(const Place&) = {
    [](const Place& p) { return p.st.st_nlink > 1; },  // a second name would keep the old file
    [](const Place& p) { return p.st.st_uid != ::geteuid() && ::geteuid() != 0; },  // the new file would be ours
    directory_keeps_its_names,
    mounted_over,
    exchanges_no_names,
};

bool must_stay(const Place& place) {
  return std::any_of(std::begin(only_in_place), std::end(only_in_place), [&](auto why) { return why(place); });
}

// The first error the attribute libraries report, by their error callback.
struct Trouble {
  error_context context{note, nullptr, nullptr};
  int err = 0;
  static void note(error_context* context, const char*, ...) {
    auto* trouble = reinterpret_cast<Trouble*>(context);
    if (trouble->err == 0) trouble->err = errno;
  }
  int of(int result) const { return result == 0 ? 0 : err != 0 ? err : errno; }
};

// The old file's owner, group, mode, ACL and other attributes on the new
// file: 0, or the errno of what could not be given.
int give_identity(const Place& place, int to) {
  const Fd from = reopen(place, O_RDONLY);
  struct stat mine {};
  if (::fstat(to, &mine) != 0) fail(errno);
  int err = 0;
  if ((mine.st_uid != place.st.st_uid || mine.st_gid != place.st.st_gid) &&
      io().fchown(to, place.st.st_uid, place.st.st_gid) != 0)
    err = errno;
  const char* name = place.entry.c_str();
  Trouble trouble;
  if (err == 0) err = trouble.of(io().perm_copy_fd(name, from.get(), name, to, &trouble.context));
  if (err == 0) err = trouble.of(io().attr_copy_fd(name, from.get(), name, to, nullptr, &trouble.context));
  return err;
}

// A new file's mode, as the user's umask has it: 0, or the errno.
int give_new_mode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return io().fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
}

// A step of the new file that failed: its errno, and whether the old file
// is then to be rewritten in place (the step's own refusals, or a full disk).
struct Failed {
  int err = 0;
  bool in_place = false;
};
template <std::size_t n>
Failed failed(int err, const int (&refusals)[n]) {
  return {err, among(err, refusals) || among(err, disk_full)};
}

// The new file written, given its identity, flushed and put in place.
Failed fill_and_put(NewFile& file, const Place& place, std::string_view contents, bool same_file) {
  if (file.fd() < 0) return failed(file.error(), identity_refused);
  if (const int err = put_all(file.fd(), contents)) return failed(err, disk_full);
  if (const int err = place.exists() ? give_identity(place, file.fd()) : give_new_mode(file.fd()))
    return failed(err, identity_refused);
  if (io().fsync(file.fd()) != 0) return failed(errno, disk_full);
  if (const int err = file.put_in_place(place, same_file)) {
    if (place.exists() && among(err, never_exchanges)) no_exchange_devices().insert(device_of(place));
    return failed(err, exchange_refused);
  }
  return {};
}

// The new contents in a new file, given the old one's identity, flushed and
// exchanged with it in one step (with `same_file`, only while the name
// still leads to it). None, with nothing changed, when the old file is to
// be rewritten in place instead.
Fd replace_by_new_file(const Place& place, std::string_view contents, bool same_file) {
  NewFile file(place);
  const Failed step = fill_and_put(file, place, contents, same_file);
  if (step.err == 0) return file.take();
  if (place.exists() && step.in_place) return {};
  fail(step.err);
}

// Whether the file system says the entry is gone, whatever a cached name
// still gives (the record removed from another machine). The server is
// asked by the check for write access, not by the name's lookup; where the
// client answers that from its own cache too (NFSv4.2 once it has asked,
// cifs by the mode bits), by opening the file found, which a server that no
// longer has it refuses: as a stale handle (NFS) or as no such file (SMB;
// a missing /proc says that too, and says nothing of the file). Only a
// regular file is opened: a device's open may do something.
bool gone(const Place& place) {
  if (!place.exists()) return false;
  if (io().faccessat(place.dir.get(), place.entry.c_str(), W_OK, 0) != 0) return errno == ENOENT || errno == ESTALE;
  if (!S_ISREG(place.st.st_mode)) return false;
  const Fd opened(io().openat(AT_FDCWD, proc_path(place.file.get()).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0));
  if (opened.valid()) return false;
  const int err = errno;
  return err == ESTALE || (err == ENOENT && ::access("/proc/self/fd", X_OK) == 0);
}

// The name found again where the file system says its file is gone, until
// the client lets the name go too (at once on NFS, the stale handle seen;
// cifs trusts a name it has seen for its actimeo, a second by default), at
// most for a lock's wait; past it, where a cached name still leads to the
// file, as a missing entry: a new file is then made there with O_EXCL, and
// never over one made meanwhile.
Place revalidated(const std::string& name, Place place) {
  if (!gone(place)) return place;
  for (const auto until = std::chrono::steady_clock::now() + lock_wait;;) {
    place = resolve(name);
    if (!gone(place)) return place;
    if (std::chrono::steady_clock::now() >= until) break;
    signals::nap(std::chrono::milliseconds(50));
  }
  place.file.reset();
  place.st = {};
  return place;
}

void check(const Place& place, const std::optional<Tie>& tie) {
  // The file read is the one to write: another one put under its name since
  // is left alone. Where the name leads to nothing, just where the file read
  // was, it was removed, and is made again there.
  if (tie && !place.exists() && (place.entry != tie->entry || id_of_fd(place.dir.get()) != tie->dir))
    refuse(Refusal::changed);
  if (tie && place.exists() && id_of(place.st) != tie->file) refuse(Refusal::changed);
  if (!place.exists()) return;
  if (!S_ISREG(place.st.st_mode)) refuse(Refusal::not_a_record);  // a directory, a FIFO, a device
  if (io().faccessat(place.dir.get(), place.entry.c_str(), W_OK, 0) != 0) refuse(Refusal::read_only);
  if (::geteuid() == 0 && (place.st.st_mode & 0222) == 0) refuse(Refusal::read_only);
}

// The old file under its shared lock, so that no writer in place (another
// run, or another program by the lock) is amid a change of it while it is
// exchanged, and one that holds it past the wait keeps the date out; with
// `only_a_record`, only while it is a record.
Fd guarded(const Place& place, bool only_a_record) {
  Fd fd = reopen(place, O_RDONLY);
  if (const int err = lock_within(fd.get(), LockKind::shared, lock_wait); is_lock_conflict(err)) fail_locked(err);
  if (only_a_record && !file_holds_a_record(fd.get())) refuse(Refusal::not_a_record);
  return fd;
}

}  // namespace

void check_replaceable(const std::string& name, const std::optional<Tie>& tie) {
  check(revalidated(name, resolve(name)), tie);
}

Fd replace_file(const std::string& name, std::string_view contents, const std::optional<Tie>& tie) {
  signals::FileSizeSignalIgnored over_the_limit_fails;
  const Place place = revalidated(name, resolve(name));
  check(place, tie);
  const bool only_a_record = tie.has_value();
  if (place.exists() && must_stay(place)) return rewrite_in_place(place, contents, only_a_record);
  {
    const Fd old = place.exists() ? guarded(place, only_a_record) : Fd();
    if (Fd written = replace_by_new_file(place, contents, tie.has_value()); written.valid()) return written;
  }
  return rewrite_in_place(place, contents, only_a_record);
}

}  // namespace vantwin::platform::files
