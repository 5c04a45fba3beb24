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

#include "tests/e2e/pty_run.hpp"
#include "tests/temp_dir.hpp"

namespace {

using testing_support::clock_type;
using testing_support::PtyRun;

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
void stall(PtyRun& run) {
  const int fill = ::open(::ttyname(run.slave()), O_WRONLY | O_NONBLOCK | O_NOCTTY);
  ASSERT_GE(fill, 0);
  while (::write(fill, "x", 1) == 1) {
  }
  ::close(fill);
  int in_write = 0;
  for (int i = 0; i < 100 && in_write < 3; ++i) {
    run.resize(i % 2 == 0 ? 81 : 80, 25);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    in_write = current_syscall(run.pid()) == "1" ? in_write + 1 : 0;
  }
  ASSERT_EQ(in_write, 3) << "the program never blocked writing";
}

TEST(StalledTerminal, EndsAtOnceBySignalWithTheModeBack) {
  for (int sig : {SIGTERM, SIGHUP}) {
    testing_support::TempDir dir;
    testing_support::write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    PtyRun run;
    ASSERT_TRUE(run.read_for(10000, "DATE FOR THIS REVISION")) << "never reached the prompt";
    stall(run);
    const auto sent = clock_type::now();
    ::kill(run.pid(), sig);
    // Not run.wait(): it would read, and the terminal must stay stalled.
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(run.pid(), &status, WNOHANG)) == 0 && clock_type::now() - sent < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - sent).count();
    ASSERT_NE(done, 0) << "signal " << sig << ": still running after 5 s with its output stalled";
    run.reaped(status);
    RecordProperty(sig == SIGTERM ? "sigterm_ms" : "sighup_ms", static_cast<int>(took));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
    termios now{};
    ::tcgetattr(run.slave(), &now);
    EXPECT_EQ(now.c_lflag, run.mode_before().c_lflag) << "signal " << sig;
    EXPECT_EQ(now.c_iflag, run.mode_before().c_iflag) << "signal " << sig;
    EXPECT_EQ(now.c_oflag, run.mode_before().c_oflag) << "signal " << sig;
    EXPECT_EQ(testing_support::read_file("LSTMPTS.TXT"), "02-15-1993\r\n");
  }
}

}  // namespace
