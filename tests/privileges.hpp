// SPDX-License-Identifier: MIT
#pragma once
// Whether a test may act for other users: give files to other ids and
// become them. The superuser may, but not in a user namespace that maps
// only its own uid (unshare -r): there geteuid() is 0 and yet every chown
// to another id fails. So the ability is tried, not read from the uid.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

inline bool can_act_for_others() {
  std::string name = (std::filesystem::temp_directory_path() / "vant-owner-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  const bool given = ::fchown(fd, 4242, 4242) == 0;
  ::close(fd);
  ::unlink(name.c_str());
  return given;
}

}  // namespace testing_support
