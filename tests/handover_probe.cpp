// SPDX-License-Identifier: MIT
// A main module for the end-to-end tests: records what it was handed (its
// arguments, its open descriptors (the machine's carrier named as such),
// the terminal's mode, the environment).
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

int main(int argc, char** argv) {
  std::set<int> fds;  // listed first, before this program opens anything of its own
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.' && std::atoi(e->d_name) != ::dirfd(dir)) fds.insert(std::atoi(e->d_name));
    ::closedir(dir);
  }
  // The machine's carrier by its name, whatever its number.
  const char* carrier = std::getenv("VANTWIN_MACHINE");
  std::string listed;
  for (int fd : fds) listed += (carrier != nullptr && std::to_string(fd) == carrier ? "carrier" : std::to_string(fd)) + ' ';
  std::ofstream("handed.fds") << listed << '\n';

  std::ofstream args("handed.args");
  args << argc;
  for (int i = 0; i < argc; ++i) args << ' ' << argv[i];
  args << '\n';

  const char* probe = std::getenv("VANT_PROBE");
  std::ofstream("handed.env") << (probe ? probe : "(unset)") << '\n';
  return std::system("stty -g > handed.mode") == 0 ? 0 : 1;
}
