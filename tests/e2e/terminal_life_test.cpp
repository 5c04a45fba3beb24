// SPDX-License-Identifier: MIT
// The terminal's life around the program: a size that comes late, a handle
// it may not write, a line that hangs up, bursts of resize signals, output
// someone suspended. Each on a pty of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/e2e/pty_run.hpp"
#include "tests/temp_dir.hpp"

using testing_support::clock_type;
using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::read_file;

namespace {

constexpr const char* prompt = "DATE FOR THIS REVISION";
const std::string old_record = "02-15-1993\r\n";

class TerminalLife : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::write_file("LSTMPTS.TXT", old_record); }
  testing_support::TempDir dir;
};

int elapsed_ms(clock_type::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - since).count());
}

// Emulators that start the program before their window has its final size
// (foot at 80x24, qterminal at 0x0): nothing drawn until it grows.
TEST_F(TerminalLife, ATerminalThatGetsItsSizeLateIsWaitedFor) {
  for (const auto& [columns, rows] : {std::pair<unsigned short, unsigned short>{80, 24}, {0, 0}}) {
    PtyRun run({.columns = columns, .rows = rows});
    run.read_for(300);
    EXPECT_EQ(run.bytes(), 0u) << columns << "x" << rows << ": drew while too small";
    run.resize(80, 25);
    EXPECT_TRUE(run.read_for(10000, prompt)) << columns << "x" << rows;
  }
}

TEST_F(TerminalLife, ATerminalThatStaysSmallIsRefusedAfterASecond) {
  const auto start = clock_type::now();
  PtyRun run({.columns = 70, .rows = 20, .error_file = "stderr.txt"});
  const auto status = run.wait(5000);
  ASSERT_TRUE(status.has_value()) << "still waiting after 5 s";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << *status;
  EXPECT_GE(elapsed_ms(start), 900);
  EXPECT_EQ(run.bytes(), 0u) << "something was sent";
  const std::string message = read_file("stderr.txt");
  EXPECT_NE(message.find("found 70x20"), std::string::npos) << message;
  EXPECT_EQ(read_file("LSTMPTS.TXT"), old_record);
}

TEST_F(TerminalLife, AReadOnlyStandardOutputIsRefusedAtOnce) {
  PtyRun run({.output_read_only = true, .error_file = "stderr.txt"});
  const auto status = run.wait(900);
  ASSERT_TRUE(status.has_value()) << "not refused within the second a small terminal gets";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << *status;
  const std::string message = read_file("stderr.txt");
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_NE(message.find("reading only"), std::string::npos) << message;
  EXPECT_EQ(read_file("LSTMPTS.TXT"), old_record);
}

// A pane killed or a window closed while SIGHUP is ignored (nohup): the
// program does not live on waiting for a terminal that is gone.
TEST_F(TerminalLife, AHangUpEndsTheRunEvenWithSigHupIgnored) {
  PtyRun run({.hang_up_ignored = true});
  ASSERT_TRUE(run.read_for(10000, prompt));
  run.hang_up();
  const auto status = run.wait(1000);
  ASSERT_TRUE(status.has_value()) << "still running 1 s after the hang-up";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) << *status;
  EXPECT_EQ(read_file("LSTMPTS.TXT"), old_record);
}

// Another process reading the record, holding its lock (flock LOCK_SH)
// until it is ended.
class Reader {
 public:
  Reader() {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open("LSTMPTS.TXT", O_RDONLY);
      if (fd >= 0 && ::flock(fd, LOCK_SH) == 0) (void)!::write(ready[1], "L", 1);
      for (;;) ::pause();
    }
    char c = 0;
    locked_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~Reader() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

// The terminal hangs up while the record's write waits for a reader's lock
// (the record hard-linked, so rewritten in place, which waits up to 2 s):
// the run ends at once as by SIGHUP, SIGHUP ignored or not, the record as it
// was, and nothing is handed over to a terminal that is gone.
TEST_F(TerminalLife, AHangUpDuringTheRecordsLockWaitEndsTheRunAtOnce) {
  std::filesystem::create_hard_link("LSTMPTS.TXT", "ALSO");
  testing_support::write_file("VANTMAIN.TBC", "#!/bin/sh\n: >HANDED\n");
  ASSERT_EQ(::chmod("VANTMAIN.TBC", 0755), 0);
  for (const bool ignored : {true, false}) {
    const std::string what = ignored ? "SIGHUP ignored" : "SIGHUP at its default";
    const Reader reader;
    ASSERT_TRUE(reader.locked()) << what;
    PtyRun run({.hang_up_ignored = ignored});
    ASSERT_TRUE(run.read_for(10000, prompt)) << what;
    ASSERT_EQ(::write(run.master(), "12/31/92\r", 9), 9);
    run.read_for(300);  // the write is waiting for the lock by now
    const auto start = clock_type::now();
    run.hang_up();
    const auto status = run.wait(1500);
    const int latency = elapsed_ms(start);
    ::testing::Test::RecordProperty(ignored ? "ignored_ms" : "default_ms", latency);
    ASSERT_TRUE(status.has_value()) << what << ": still running 1.5 s after the hang-up";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) << what << ": " << *status;
    EXPECT_LT(latency, 1000) << what << " (the wait alone lasts 2 s)";
    EXPECT_FALSE(std::filesystem::exists("HANDED")) << what << ": handed over";
    EXPECT_EQ(read_file("LSTMPTS.TXT"), old_record) << what;
  }
}

// A window manager's drag: hundreds of SIGWINCH, the size unchanged. Only a
// resize to another size repaints.
TEST_F(TerminalLife, ResizeSignalsOfTheSameSizeSendLittle) {
  PtyRun run;
  ASSERT_TRUE(run.read_for(10000, prompt));
  run.read_for(200);
  const std::size_t before = run.bytes();
  for (int i = 0; i < 500; ++i) {
    ::kill(run.pid(), SIGWINCH);
    run.read_for(2);  // read as a terminal does, or the program waits for us
  }
  run.read_for(300);
  EXPECT_LT(run.bytes() - before, 40000u);
  const std::size_t after_burst = run.bytes();
  run.resize(81, 25);
  run.read_for(500);
  EXPECT_GT(run.bytes() - after_burst, 1000u) << "a real resize was not repainted";
}

// Output suspended (as after an XOFF), then SIGTERM: once output resumes
// the terminal gets its attributes back.
TEST_F(TerminalLife, SuspendedOutputStillGetsTheRestore) {
  PtyRun run;
  ASSERT_TRUE(run.read_for(10000, prompt));
  run.read_for(200);
  const std::size_t at_prompt = run.bytes();
  ASSERT_EQ(::tcflow(run.slave(), TCOOFF), 0);
  ::kill(run.pid(), SIGTERM);
  const auto status = run.wait(2000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  run.read_for(200);
  // The restore begins with CAN, which nothing else sends.
  EXPECT_NE(run.seen().find('\x18', at_prompt), std::string::npos) << "the restore never came";
}

}  // namespace
