// SPDX-License-Identifier: MIT
// pty-measure [--input TEXT] -- COMMAND [ARG...]: runs COMMAND on an 80x25
// pseudo-terminal (raw; TERM as given, xterm-256color when unset, and
// nothing of an outer terminal or multiplexer), types TEXT ahead, counts the
// bytes it writes to the terminal and reports its CPU, wall time and peak
// memory as one line: bytes= user_ms= sys_ms= wall_ms= maxrss_kb= status=
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string input;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--input") == 0) {
    input = argv[2];
    first = 3;
  }
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  if (first >= argc) {
    std::fprintf(stderr, "usage: pty-measure [--input TEXT] -- COMMAND [ARG...]\n");
    return 2;
  }
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  termios raw{};
  cfmakeraw(&raw);
  if (::openpty(&master, &slave, nullptr, &raw, &ws) != 0) {
    std::perror("openpty");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::close(master);
    ::close(slave);
    ::setenv("TERM", "xterm-256color", 0);  // the terminal measured, unless TERM names one
    for (const char* outer : {"COLORTERM", "TMUX", "STY"}) ::unsetenv(outer);
    ::execvp(argv[first], argv + first);
    std::perror("exec");
    std::_Exit(127);
  }
  ::close(slave);
  // Typed ahead in one write: a few bytes, well within the terminal's buffer.
  // Keys lost would leave the command waiting, and the measure wrong.
  if (!input.empty() && ::write(master, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    std::perror("typing ahead");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return 1;
  }
  unsigned long long bytes = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      bytes += static_cast<unsigned long long>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the last holder of the terminal has gone
    }
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const auto wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  };
  std::printf("bytes=%llu user_ms=%.2f sys_ms=%.2f wall_ms=%.2f maxrss_kb=%ld status=%d\n", bytes, ms(usage.ru_utime),
              ms(usage.ru_stime), wall, usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
