// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <vantwin/platform/runtime/chain.hpp>
#include <vantwin/platform/runtime/error.hpp>
#include <vantwin/platform/runtime/files.hpp>

extern char** environ;

namespace vantwin::platform {
namespace {

void nothing() {}
void (*leave_display)() = nothing;
void (*resume_display)() = nothing;

// Every descriptor above standard error closed, so the main module gets
// nothing else of ours.
void close_other_descriptors() {
  if (::close_range(3, ~0U, 0) == 0) return;
  std::vector<int> open;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* entry = ::readdir(dir)) {
      const int fd = std::atoi(entry->d_name);
      if (fd > 2 && fd != ::dirfd(dir)) open.push_back(fd);
    }
    ::closedir(dir);
  }
  for (int fd : open) ::close(fd);
}

}  // namespace

void chain(const std::string& name) {
  const std::string found = files::dos_name(name);  // run under the name it has
  const std::string path = "./" + found;
  leave_display();
  close_other_descriptors();
  char* const argv[] = {const_cast<char*>(found.c_str()), nullptr};
  ::execve(path.c_str(), argv, environ);
  const int err = errno;
  resume_display();  // for the report that follows
  throw Error(error_number_for(err));
}

void set_hand_over_hooks(void (*leave)(), void (*resume)()) {
  leave_display = leave != nullptr ? leave : nothing;
  resume_display = resume != nullptr ? resume : nothing;
}

}  // namespace vantwin::platform
