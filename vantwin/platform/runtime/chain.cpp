// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/files.hpp>
#include <vantwin/platform/machine/hand_over.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/machine/machine_parts.hpp>
#include <vantwin/platform/runtime/chain.hpp>
#include <vantwin/platform/signals.hpp>

extern char** environ;

namespace vantwin::platform {
namespace {

void close_on_exec_above_standard_error_all() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: each open descriptor, as /proc lists them.
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    if (fd > 2 && fd != ::dirfd(dir)) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::closedir(dir);
}

// The main module gets nothing but standard input, output and error and
// the machine's carrier (`kept`, -1 for none): every other descriptor,
// ours or inherited, closes with the exec, and stays open (and owned) if
// the exec fails.
void close_on_exec_above_standard_error(int kept) {
  close_on_exec_above_standard_error_all();
  if (kept > STDERR_FILENO) ::fcntl(kept, F_SETFD, 0);
}

}  // namespace

void chain(const std::string& name) {
  const std::string found = files::dos_name(name);  // run under the name it has
  const std::string path = "./" + found;
  const HandOver& hand_over = MachineParts::hand_over(machine());
  hand_over.leave();
  close_on_exec_above_standard_error(hand_over.carry());
  signals::end_if_due();  // no hand-over once the run must end (a terminal gone)
  char* const argv[] = {const_cast<char*>(found.c_str()), nullptr};
  ::execve(path.c_str(), argv, environ);
  const int err = errno;
  hand_over.resume();  // for the report that follows
  throw Error(error_number_for(err));
}

}  // namespace vantwin::platform
