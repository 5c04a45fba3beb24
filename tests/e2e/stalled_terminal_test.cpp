// SPDX-License-Identifier: MIT
// A terminal whose output has stalled (a hung SSH link, a paused pane): a
// pty whose master nobody reads. SIGTERM and SIGHUP still end the program
// at once, by the signal, with the terminal's mode put back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/temp_dir.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

struct ProgramRun {
  pid_t pid = -1;
  int master = -1, slave = -1;
  termios mode{};
};

// vantstart on a pty of its own, at the prompt of the dialog.
ProgramRun start_at_the_prompt() {
  ProgramRun run;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  EXPECT_EQ(::openpty(&run.master, &run.slave, nullptr, nullptr, &ws), 0);
  ::tcgetattr(run.slave, &run.mode);
  run.pid = ::fork();
  if (run.pid == 0) {
    ::setsid();
    ::ioctl(run.slave, TIOCSCTTY, 0);
    ::dup2(run.slave, STDIN_FILENO);
    ::dup2(run.slave, STDOUT_FILENO);
    ::close(run.master);
    ::setenv("TERM", "xterm-256color", 1);
    for (const char* outer : {"TMUX", "STY", "COLORTERM"}) ::unsetenv(outer);
    const char* program = std::getenv("VANTSTART");
    ::execl(program, program, static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  std::string seen;
  char buffer[4096];
  const auto give_up = clock_type::now() + std::chrono::seconds(10);
  while (seen.find("DATE FOR THIS REVISION") == std::string::npos && clock_type::now() < give_up) {
    pollfd p{run.master, POLLIN, 0};
    if (::poll(&p, 1, 100) == 1) {
      const ssize_t n = ::read(run.master, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
  }
  EXPECT_NE(seen.find("DATE FOR THIS REVISION"), std::string::npos) << "never reached the prompt";
  return run;
}

// The system call the process is in ("1" for write), from /proc.
std::string current_syscall(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  in >> number;
  return number;
}

// Fills the terminal's output queue to the last byte (as a terminal that
// stopped reading leaves it), then has the program repaint by resizing the
// terminal: it ends up blocked in a write to the terminal.
void stall(const ProgramRun& run) {
  const int fill = ::open(::ttyname(run.slave), O_WRONLY | O_NONBLOCK | O_NOCTTY);
  ASSERT_GE(fill, 0);
  while (::write(fill, "x", 1) == 1) {
  }
  ::close(fill);
  int in_write = 0;
  for (int i = 0; i < 100 && in_write < 3; ++i) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(i % 2 == 0 ? 81 : 80);
    ws.ws_row = 25;
    ::ioctl(run.master, TIOCSWINSZ, &ws);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    in_write = current_syscall(run.pid) == "1" ? in_write + 1 : 0;
  }
  ASSERT_EQ(in_write, 3) << "the program never blocked writing";
}

TEST(StalledTerminal, EndsAtOnceBySignalWithTheModeBack) {
  for (int sig : {SIGTERM, SIGHUP}) {
    testing_support::TempDir dir;
    testing_support::write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    ProgramRun run = start_at_the_prompt();
    stall(run);
    const auto sent = clock_type::now();
    ::kill(run.pid, sig);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(run.pid, &status, WNOHANG)) == 0 && clock_type::now() - sent < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - sent).count();
    if (done == 0) {
      ::kill(run.pid, SIGKILL);
      ::waitpid(run.pid, &status, 0);
      FAIL() << "signal " << sig << ": still running after 5 s with its output stalled";
    }
    RecordProperty(sig == SIGTERM ? "sigterm_ms" : "sighup_ms", static_cast<int>(took));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
    termios now{};
    ::tcgetattr(run.slave, &now);
    EXPECT_EQ(now.c_lflag, run.mode.c_lflag) << "signal " << sig;
    EXPECT_EQ(now.c_iflag, run.mode.c_iflag) << "signal " << sig;
    EXPECT_EQ(now.c_oflag, run.mode.c_oflag) << "signal " << sig;
    EXPECT_EQ(testing_support::read_file("LSTMPTS.TXT"), "02-15-1993\r\n");
    ::close(run.master);
    ::close(run.slave);
  }
}

}  // namespace
