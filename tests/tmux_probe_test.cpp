// SPDX-License-Identifier: MIT
// The tmux probe against a `tmux` of the test's own, first in PATH, that
// starts a child in the background: whether the child keeps the answer's
// pipe open or not, and whether the probe answers or outlives its deadline,
// nothing it started is left running once the probe is done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/temp_dir.hpp"
#include <vantwin/platform/terminal/tmux_client.hpp>

namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
using Clock = std::chrono::steady_clock;

// Whether `pid` runs (a zombie that init has still to reap does not).
bool running(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  const auto paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// PATH with the test's directory first while it lives.
class PathFirst {
 public:
  explicit PathFirst(const std::string& dir) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", (dir + ":" + old_).c_str(), 1);
  }
  ~PathFirst() { ::setenv("PATH", old_.c_str(), 1); }
  PathFirst(const PathFirst&) = delete;
  PathFirst& operator=(const PathFirst&) = delete;

 private:
  std::string old_;
};

TEST(TmuxProbe, LeavesNothingOfItsOwnRunning) {
  struct Case {
    const char* name;
    const char* child;  // how the fake tmux starts its background child
    const char* end;    // how the fake tmux itself ends
    bool answers;
  } cases[] = {
      {"a child without the pipe", "sleep 300 >/dev/null 2>&1 &", "exit 0", true},
      {"a child that holds the pipe", "sleep 300 &", "exit 0", false},
      {"a client that outlives the deadline", "sleep 300 >/dev/null 2>&1 &", "exec sleep 300", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string here = dir.path().string();
    write_file("tmux", std::string("#!/bin/sh\n") + c.child + "\necho $! >\"" + here +
                           "/child.pid\"\nprintf 'RGB,256\\tscreen\\n'\n" + c.end + "\n");
    ::chmod("tmux", 0755);
    const PathFirst path(here);
    const auto start = Clock::now();
    auto query = vantwin::platform::TmuxClientQuery::start("/nowhere/socket,1,0", "%0");
    ASSERT_TRUE(query.has_value()) << c.name;
    const auto answer = query->answer(start + std::chrono::milliseconds(1500));
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // The child's pid is written before the answer, so it is there by now.
    const pid_t child = static_cast<pid_t>(std::atoi(read_file("child.pid").c_str()));
    ASSERT_GT(child, 1) << c.name;
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
      gone = !running(child);
      if (!gone) ::usleep(10'000);
    }
    if (!gone) ::kill(child, SIGKILL);  // ours, by its pid, so as not to outlive the test
    EXPECT_TRUE(gone) << c.name << ": the background child " << child << " still runs";
    EXPECT_EQ(answer.has_value(), c.answers) << c.name << " (" << took << " s)";
    if (c.answers && answer) {
      EXPECT_EQ(*answer, "RGB,256\tscreen\n") << c.name;
    }
  }
}

}  // namespace
