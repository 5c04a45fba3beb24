// SPDX-License-Identifier: MIT
// The terminal's resize rule: a resize to another size than the page was
// presented at loses what the terminal shows, rows and columns alike; one
// to the same size loses nothing.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iterator>

#include <vantwin/platform/terminal/tty.hpp>

namespace tty = vantwin::platform::tty;

namespace {

struct Resize {
  unsigned short columns, rows;
  bool lost;
};

// Each resize in turn, with the signal the terminal sends; the page then
// presented at the new size. In a child of its own with a pty for standard
// output, where tty::enter() installs its handlers: the bits of the cases
// that failed, as its exit status.
[[noreturn]] void resize_in_child(int master, int slave) {
  const Resize resizes[] = {
      {80, 25, false},  // the same size: a window manager's drag
      {80, 26, true},   // the rows only
      {81, 26, true},   // the columns only
      {80, 25, true},   // both
      {80, 25, false},
  };
  ::dup2(slave, STDOUT_FILENO);
  if (tty::enter()) std::_Exit(255);
  tty::presented_at({80, 25});
  int failed = 0;
  for (std::size_t i = 0; i < std::size(resizes); ++i) {
    winsize ws{};
    ws.ws_col = resizes[i].columns;
    ws.ws_row = resizes[i].rows;
    ::ioctl(master, TIOCSWINSZ, &ws);
    ::raise(SIGWINCH);
    if (tty::take_lost() != resizes[i].lost) failed |= 1 << i;
    tty::presented_at({resizes[i].columns, resizes[i].rows});
  }
  tty::leave();
  std::_Exit(failed);
}

TEST(Tty, OnlyAResizeToAnotherSizeLosesTheScreen) {
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  const pid_t child = ::fork();
  if (child == 0) resize_in_child(master, slave);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(master);
  ::close(slave);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "cases failed (bit 0: the same size, 1: rows only, 2: columns only, 3: both)";
}

}  // namespace
