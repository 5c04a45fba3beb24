// SPDX-License-Identifier: MIT
// The keyboard's guardian as a process, with its restore noted in a file
// (no console here): when it restores, what it holds, whom it survives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/temp_dir.hpp"
#include <vantwin/platform/terminal/keyboard_guardian.hpp>

namespace guardian = vantwin::platform::guardian;
using testing_support::read_file;

namespace {

// Where the guardian notes its restore: the mode, its process group and
// session, and the descriptors it holds.
char note_path[4096];

void note(int fd, int mode) {
  std::string fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const std::string name = entry.path().filename();
    if (std::stoi(name) <= 4) fds += name + " ";  // the listing's own descriptor is above
  }
  FILE* out = std::fopen(note_path, "w");
  if (out == nullptr) return;
  std::fprintf(out, "mode %d fd %d pgid %d sid %d fds %s\n", mode, fd, static_cast<int>(::getpgrp()),
               static_cast<int>(::getsid(0)), fds.c_str());
  std::fclose(out);
}

// The note, once written (the guardian ends on its own time), or "".
std::string noted(std::chrono::milliseconds within = std::chrono::milliseconds(3000)) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < until) {
    const std::string text = read_file(note_path);
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

class Guardian : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(note_path, sizeof note_path, "%s/restored", dir_.path().c_str());
    console_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);  // the console's part
    ASSERT_GE(console_, 0);
  }
  void TearDown() override { ::close(console_); }
  testing_support::TempDir dir_;
  int console_ = -1;
};

TEST(GuardianWatch, RestoresOnlyWhileArmed) {
  struct Case {
    const char* heard;
    bool restore;
  } const cases[] = {{"", false}, {"A", true}, {"AD", false}, {"ADA", true}, {"AX", true}, {"DDA", true}};
  for (const Case& c : cases) {
    guardian::Watch watch;
    for (const char* m = c.heard; *m != 0; ++m) watch.heard(*m);
    EXPECT_EQ(watch.must_restore(), c.restore) << c.heard;
  }
}

TEST_F(Guardian, RestoresWhenTheProgramsEndClosesWhileArmed) {
  const int end = guardian::start(console_, 3, note);
  ASSERT_GE(end, 0);
  ASSERT_TRUE(guardian::tell(end, guardian::armed));
  ::close(end);
  const std::string text = noted();
  ASSERT_NE(text, "");
  EXPECT_EQ(text.substr(0, 13), "mode 3 fd 3 p");
  // Its own process group, the program's session (the console stays its
  // controlling terminal), and nothing of the program's but the two.
  int pgid = 0, sid = 0;
  char fds[64] = {};
  ASSERT_EQ(std::sscanf(text.c_str(), "mode 3 fd 3 pgid %d sid %d fds %63[0-9 ]", &pgid, &sid, fds), 3) << text;
  EXPECT_NE(pgid, ::getpgrp());
  EXPECT_EQ(sid, ::getsid(0));
  EXPECT_EQ(std::string(fds), "0 1 2 3 4 ");
}

TEST_F(Guardian, LeavesTheModeAloneOnceGivenBack) {
  const int end = guardian::start(console_, 3, note);
  ASSERT_GE(end, 0);
  guardian::tell(end, guardian::armed);
  guardian::tell(end, guardian::given_back);
  ::close(end);
  EXPECT_EQ(noted(std::chrono::milliseconds(300)), "");
}

// The program killed outright, its job signalled as a terminal's hang-up
// or Ctrl-C signals it: the guardian restores all the same.
TEST_F(Guardian, OutlivesTheProgramKilledAndItsJobSignalled) {
  for (const int sig : {SIGKILL, SIGHUP, SIGINT, SIGTERM}) {
    std::filesystem::remove(note_path);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      ::setpgid(0, 0);  // a job of its own, as a shell starts it
      const int end = guardian::start(console_, 4, note);
      if (end < 0 || !guardian::tell(end, guardian::armed)) ::_exit(1);
      ::kill(0, sig);  // the whole job, the program first to go
      ::pause();
      ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(noted().substr(0, 6), "mode 4") << "signal " << sig;
  }
}

TEST_F(Guardian, TellingOneThatIsGoneRaisesNoSignal) {
  const int end = guardian::start(console_, 3, note);
  ASSERT_GE(end, 0);
  guardian::tell(end, guardian::armed);
  ::shutdown(end, SHUT_WR);  // the guardian sees the end, restores and goes
  ASSERT_NE(noted(), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(guardian::tell(end, guardian::given_back));  // EPIPE, not SIGPIPE
  ::close(end);
}

}  // namespace
