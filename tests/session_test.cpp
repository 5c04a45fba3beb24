// SPDX-License-Identifier: MIT
// run_on_terminal with any callable, and what its result says, where
// standard output is no terminal (a file): refused, the main line not run.
// The real terminal's path is the example module's, run under tmux.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
