// SPDX-License-Identifier: MIT
// pty-measure [--input TEXT] [--answers TEXT] [--answers-after MS] [--until
// TEXT] -- COMMAND [ARG...]: runs COMMAND on an 80x25 pseudo-terminal (raw;
// TERM as given, xterm-256color when unset, and nothing of an outer
// terminal or multiplexer), types TEXT ahead, answers its queries with the
// --answers TEXT once it asks for the primary device attributes (as a
// terminal that answers would; MS later, as one behind a slow link), counts the bytes it writes to the terminal and reports its
// CPU, wall time, the time until it wrote the --until TEXT, and peak memory
// as one line: bytes= user_ms= sys_ms= wall_ms= until_ms= maxrss_kb= status=
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string input, answers, until, after = "0";
  int first = 1;
  for (; first + 1 < argc; first += 2) {
    std::string* option = std::strcmp(argv[first], "--input") == 0           ? &input
                          : std::strcmp(argv[first], "--answers") == 0       ? &answers
                          : std::strcmp(argv[first], "--answers-after") == 0 ? &after
                          : std::strcmp(argv[first], "--until") == 0         ? &until
                                                                             : nullptr;
    if (option == nullptr) break;
    *option = argv[first + 1];
  }
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  if (first >= argc) {
    std::fprintf(stderr,
                 "usage: pty-measure [--input TEXT] [--answers TEXT] [--answers-after MS] [--until TEXT] -- COMMAND "
                 "[ARG...]\n");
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
  double until_ms = -1;
  std::string seen;  // while the answers or the --until text are awaited
  char buffer[65536];
  const auto answer_delay = std::chrono::milliseconds(std::atoi(after.c_str()));
  std::chrono::steady_clock::time_point answer_at{};
  bool asked = false;
  for (;;) {
    if (asked && !answers.empty()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(answer_at - std::chrono::steady_clock::now());
      pollfd p{master, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
        // Answered in one write, as a terminal answers; a short one leaves
        // answers out, which the measure must not hide.
        if (::write(master, answers.data(), answers.size()) != static_cast<ssize_t>(answers.size()))
          std::perror("answering");
        answers.clear();
        continue;
      }
    }
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      bytes += static_cast<unsigned long long>(n);
      if (!answers.empty() || (!until.empty() && until_ms < 0)) seen.append(buffer, static_cast<std::size_t>(n));
      if (!answers.empty() && !asked && seen.find("\x1b[c") != std::string::npos) {
        asked = true;
        answer_at = std::chrono::steady_clock::now() + answer_delay;
      }
      if (!until.empty() && until_ms < 0 && seen.find(until) != std::string::npos)
        until_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (answers.empty() && (until.empty() || until_ms >= 0)) seen.clear();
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
  std::printf("bytes=%llu user_ms=%.2f sys_ms=%.2f wall_ms=%.2f until_ms=%.2f maxrss_kb=%ld status=%d\n", bytes,
              ms(usage.ru_utime), ms(usage.ru_stime), wall, until_ms, usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
