// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/files/new_file.hpp>
#include <vantwin/platform/signals.hpp>

namespace vantwin::platform::files {
namespace {

// The new file's name while it has one: fixed buffers a signal handler may
// read, and whether they name a file of ours.
int unfinished_dir = -1;
char unfinished_name[NAME_MAX + 1];
volatile std::sig_atomic_t unfinished_live = 0;

// A signal that ends the program takes the named new file along.
void remove_unfinished() {
  if (unfinished_live != 0) ::unlinkat(unfinished_dir, unfinished_name, 0);
}

// What an O_TMPFILE gives where the file system or the kernel has none.
constexpr int no_unnamed_files[] = {EOPNOTSUPP, EISDIR, EINVAL};

// An unnamed file is linked in through /proc (AT_EMPTY_PATH would need a
// privilege).
bool can_link_unnamed() { return ::access("/proc/self/fd", X_OK) == 0; }

std::string random_suffix() {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet so early after boot: the clock and the pid differ enough
    // for a name tried with O_EXCL.
    auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<unsigned long long>(::getpid()) << 32);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(seed >>= 7);
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += letters[b % (sizeof letters - 1)];
  return suffix;
}

// Makes a file of ours under `base` (with a random suffix unless `exact`)
// by `make`, retrying names taken; it is noted for removal under held
// signals, so that a signal finds it noted whenever it exists. 0, or the
// errno of the last try.
template <class Make>
int on_a_free_name(int dir, const std::string& base, bool exact, Make make) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = exact ? base : base + random_suffix();
    if (name.size() >= sizeof unfinished_name) return ENAMETOOLONG;
    signals::Held held;
    const int err = make(name.c_str());
    if (err == 0) {
      std::memcpy(unfinished_name, name.c_str(), name.size() + 1);
      unfinished_dir = dir;
      signals::on_ending_signal(remove_unfinished);
      unfinished_live = 1;
      return 0;
    }
    if (err != EEXIST || exact) return err;
  }
  return EEXIST;
}

void sync_directory(int dir) {
  Fd readable(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.valid()) ::fsync(readable.get());  // the new name itself, on disk
}

}  // namespace

NewFile::NewFile(const Place& place) : dir_(place.dir.get()) {
  if (can_link_unnamed()) {
    fd_ = Fd(io().openat(dir_, ".", O_TMPFILE | O_RDWR, 0600));
    unnamed_ = fd_.valid();
    if (unnamed_) return;
    if (!among(errno, no_unnamed_files)) {
      error_ = errno;
      return;
    }
  }
  const bool exact = !place.exists();
  error_ = on_a_free_name(dir_, exact ? place.entry : "." + place.entry + ".", exact, [this](const char* name) {
    fd_ = Fd(io().openat(dir_, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    return fd_.valid() ? 0 : errno;
  });
}

NewFile::~NewFile() {
  fd_.reset();
  if (unfinished_live != 0) (void)io().unlinkat(unfinished_dir, unfinished_name, 0);
  unfinished_live = 0;
  signals::forget(remove_unfinished);
}

int NewFile::link_unnamed(const char* name) {
  return io().linkat(AT_FDCWD, proc_path(kept_.get()).c_str(), dir_, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int NewFile::link_in(const Place& place) {
  signals::end_if_due();
  return unnamed_ ? link_unnamed(place.entry.c_str()) : 0;
}

// What the hidden name now holds, if anything.
std::optional<struct stat> NewFile::hidden() const {
  struct stat st {};
  if (::fstatat(dir_, unfinished_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st;
}

// The new file and the entry change places in one step, so that whatever
// the entry holds at that instant is displaced, never lost. The exchange
// stands only when that is the file of `place` (without `same_file`, any
// regular file, as a rename would replace), and the old file goes; else they
// change back, and both stay as found. Any signal comes before the exchange
// or after what follows it.
int NewFile::exchange(const Place& place, bool same_file) {
  if (unnamed_) {
    const int err =
        on_a_free_name(dir_, "." + place.entry + ".", false, [this](const char* name) { return link_unnamed(name); });
    if (err != 0) return err;
  }
  signals::end_if_due();  // nothing is put in place once the run must end
  struct stat mine {};
  if (::fstat(kept_.get(), &mine) != 0) fail(errno);
  const signals::Held held;
  const char* entry = place.entry.c_str();
  if (io().renameat2(dir_, unfinished_name, dir_, entry, RENAME_EXCHANGE) != 0) return errno;
  const auto displaced = hidden();
  if (displaced && (same_file ? id_of(*displaced) == id_of(place.st) : S_ISREG(displaced->st_mode))) {
    if (io().unlinkat(dir_, unfinished_name, 0) == 0) unfinished_live = 0;  // the old file
    return 0;
  }
  if (!change_back(entry, id_of(mine))) unfinished_live = 0;  // what the hidden name holds is not ours to remove
  refuse(Refusal::changed);
}

// Exchanges again until the hidden name holds ours (`mine`), for a tenth
// of a second at most: the entry may be changing hands meanwhile (another
// process exchanging names, which gets its turn between tries), and what it
// holds is only ever exchanged, never lost. Whether ours came back.
bool NewFile::change_back(const char* entry, const FileId& mine) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  do {
    if (io().renameat2(dir_, unfinished_name, dir_, entry, RENAME_EXCHANGE) != 0) return false;
    if (const auto back = hidden(); back && id_of(*back) == mine) return true;
    ::sched_yield();
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

int NewFile::put_in_place(const Place& place, bool same_file) {
  kept_ = Fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!kept_.valid() || fd_.close() != 0) fail(errno);
  if (const int err = place.exists() ? exchange(place, same_file) : link_in(place)) return err;
  unfinished_live = 0;
  sync_directory(dir_);
  return 0;
}

}  // namespace vantwin::platform::files
