// SPDX-License-Identifier: MIT
// run_on_terminal with any callable, and what its result says, where
// standard output is no terminal (a file): refused, the main line not run.
// A main line's own exception on a real terminal (a pty). The rest of the
// real terminal's path is the example module's, run under tmux.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include <vantwin/platform/call_error.hpp>
#include <vantwin/platform/terminal/session.hpp>

namespace platform = vantwin::platform;

namespace {

// Standard output on /dev/null for as long as this lives.
class OutputNowhere {
 public:
  OutputNowhere() : saved_(::dup(STDOUT_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~OutputNowhere() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

int plain_runs = 0;
void plain_main_line() { ++plain_runs; }

TEST(Session, RefusedWithoutATerminal) {
  OutputNowhere nowhere;
  int runs = 0;
  const platform::SessionResult r = platform::run_on_terminal([&runs] { ++runs; });
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(r.error_number, 0);
  EXPECT_EQ(static_cast<int>(r), 2);
  EXPECT_EQ(runs, 0);
  // A plain function keeps the int form.
  const int status = platform::run_on_terminal(plain_main_line, true);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(plain_runs, 0);
  EXPECT_TRUE(platform::run_session(std::function<void()>([] {})).refused);
}

// `body` in a child on a pty of 80x25 (standard input and output; standard
// error to `errors`, when given), what it draws read off meanwhile; its
// exit status.
int on_a_pty(const std::function<int(const termios& before)>& body, const char* errors = nullptr) {
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return -1;
  termios before{};
  ::tcgetattr(slave, &before);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    if (errors != nullptr) ::dup2(::open(errors, O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    ::setenv("TERM", "xterm-256color", 1);
    ::unsetenv("TMUX");
    ::unsetenv("STY");
    std::_Exit(body(before));
  }
  ::close(slave);
  int status = 0;
  char buffer[4096];
  while (::waitpid(child, &status, WNOHANG) == 0) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0 && ::read(master, buffer, sizeof buffer) <= 0) {
      ::waitpid(child, &status, 0);
      break;
    }
  }
  ::close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An exception that is not the system's goes on to the caller, the terminal
// given back in its own mode first.
TEST(Session, AnExceptionOfTheModulesOwnGoesOnWithTheTerminalGivenBack) {
  const int status = on_a_pty([](const termios& before) {
    try {
      platform::run_on_terminal([] { throw std::runtime_error("the module's own"); });
      return 3;
    } catch (const std::runtime_error&) {
      termios after{};
      ::tcgetattr(STDIN_FILENO, &after);
      return after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag ? 0 : 4;
    }
  });
  EXPECT_EQ(status, 0) << "3: no exception; 4: the terminal left in the program's mode";
}

// A checked routine's error left untrapped: the report, its number as the
// status, and what it was in words on standard error.
TEST(Session, AnUntrappedCallErrorIsSaidInWords) {
  char errors[] = "/tmp/vant-session-XXXXXX";
  ::close(::mkstemp(errors));
  const int status = on_a_pty(
      [](const termios&) {
        return platform::run_on_terminal([] {
                 throw platform::CallError(platform::Fault::too_many_windows, "OPENWIN", "30 windows are open");
               })
            .exit_status;
      },
      errors);
  std::ifstream said(errors);
  const std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
  ::unlink(errors);
  EXPECT_EQ(status, 9);
  EXPECT_NE(text.find("OPENWIN: 30 windows are open"), std::string::npos) << text;
}

}  // namespace
