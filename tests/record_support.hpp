// SPDX-License-Identifier: MIT
#pragma once
// The record's steps as the dialog takes them, and child processes that
// take them as another user or under injected calls.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/temp_dir.hpp"
#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/files.hpp>

namespace record_support {

namespace files = vantwin::platform::files;

// Reads the record as the dialog does, leaving what it read noted for the
// write: the first field, or "error N".
inline std::string read_record() {
  try {
    files::open_for_reading(1, "LSTMPTS.TXT");
    std::string field = files::read_field(1);
    files::close(1);
    return field;
  } catch (const vantwin::platform::Error& e) {
    files::close(1);
    return "error " + std::to_string(e.number());
  }
}

// The first field of the record as it stands, or "error N"; then the
// reset, which forgets what was read.
inline std::string field_of_existing() {
  std::string field = read_record();
  files::close_all();
  return field;
}

// Writes a new record as the dialog does; the error number, or 0.
inline int write_record(const std::string& date) {
  try {
    files::open_for_writing(1, "LSTMPTS.TXT");
    files::write(1, date + "\r\n");
    files::close(1);
    return 0;
  } catch (const vantwin::platform::Error& e) {
    files::close(1);
    return e.number();
  }
}

// Another user of this machine: the superuser's rights given up for these.
struct User {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};
inline const User root{0, 0, {}};

// Becomes `user` in a child process; false when the rights would not go.
inline bool become(const User& user) {
  if (user.uid == 0) return true;
  return ::setgroups(user.groups.size(), user.groups.data()) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
         ::setresuid(user.uid, user.uid, user.uid) == 0;
}

// How a child ended, for an assertion's message.
inline std::string ending(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

inline int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Runs `body` in a child process as `user`; the status it ended with.
// `body` returns the child's exit code (255 is kept for rights that would
// not go).
template <class Body>
int status_as(const User& user, Body body) {
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(become(user) ? body() : 255);
  return wait_for(child);
}

// A line of talk between a test and the child it forks: made before the
// fork, then each side keeps its own end.
class Channel {
 public:
  Channel() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) ends_[0] = ends_[1] = -1;
  }
  ~Channel() {
    for (int fd : ends_)
      if (fd >= 0) ::close(fd);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  void be_parent() { keep(0); }
  void be_child() { keep(1); }
  // A message; none lost to a side that has gone (no SIGPIPE).
  void send(const std::string& message) const {
    const std::string line = message + "\n";
    (void)::send(ends_[mine_], line.data(), line.size(), MSG_NOSIGNAL);
  }
  // The next message, or none once the other side has gone.
  std::optional<std::string> receive() const {
    std::string line;
    for (char c;;) {
      const ssize_t n = ::recv(ends_[mine_], &c, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
  }

 private:
  void keep(int end) {
    ::close(ends_[1 - end]);
    ends_[1 - end] = -1;
    mine_ = end;
  }
  int ends_[2];
  int mine_ = 0;
};

// Every name in the current directory besides `except`, as "name name ".
inline std::string others(const std::vector<std::string>& except) {
  std::string left;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    bool listed = false;
    for (const std::string& x : except) listed = listed || x == name;
    if (!listed) left += name + " ";
  }
  return left;
}

// A child process that holds a lock of `kind` (LOCK_SH, LOCK_EX) on the
// record: for `held`, or (0) until the holder goes.
class LockHolder {
 public:
  explicit LockHolder(int kind = LOCK_EX, std::chrono::milliseconds held = std::chrono::milliseconds(0)) {
    Channel talk;
    pid_ = ::fork();
    if (pid_ == 0) {
      talk.be_child();
      const int fd = ::open("LSTMPTS.TXT", O_RDONLY);
      if (fd < 0 || ::flock(fd, kind) != 0) std::_Exit(1);
      talk.send("locked");
      if (held.count() > 0) {
        ::usleep(static_cast<useconds_t>(held.count() * 1000));
        std::_Exit(0);
      }
      for (;;) ::pause();
    }
    talk.be_parent();
    locked_ = talk.receive().has_value();
  }
  ~LockHolder() {
    ::kill(pid_, SIGKILL);
    wait_for(pid_);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool locked() const { return locked_; }

 private:
  pid_t pid_;
  bool locked_ = false;
};

}  // namespace record_support
