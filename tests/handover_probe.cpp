// SPDX-License-Identifier: MIT
// A main module for the end-to-end tests: records what it was handed (its
// arguments, its open descriptors (the machine's carrier named as such),
// the terminal's mode, the environment, and whatever reaches its input in
// its first moments).
#include <dirent.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

// What comes on standard input within `ms` of quiet, read raw (a terminal's
// answer has no line end), the terminal's mode put back after.
std::string input_for(int ms) {
  termios saved{};
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  std::string got;
  char buffer[256];
  pollfd p{STDIN_FILENO, POLLIN, 0};
  while (::poll(&p, 1, ms) == 1 && (p.revents & POLLIN) != 0) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return got;
}

}  // namespace

int main(int argc, char** argv) {
  std::set<int> fds;  // listed first, before this program opens anything of its own
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.' && std::atoi(e->d_name) != ::dirfd(dir)) fds.insert(std::atoi(e->d_name));
    ::closedir(dir);
  }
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
  const char* listen = std::getenv("PROBE_INPUT_MS");
  if (listen != nullptr) std::ofstream("handed.input", std::ios::binary) << input_for(std::atoi(listen));
  return std::system("stty -g > handed.mode") == 0 ? 0 : 1;
}
