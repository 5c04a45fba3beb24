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
#include <cstdlib>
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
// (foot at 80x24, qterminal at 0x0): a moment to grow, with no notice.
TEST_F(TerminalLife, ATerminalThatGetsItsSizeLateIsWaitedFor) {
  for (const auto& [columns, rows] : {std::pair<unsigned short, unsigned short>{80, 24}, {0, 0}}) {
    PtyRun run({.columns = columns, .rows = rows});
    run.read_for(100);
    run.resize(80, 25);
    EXPECT_TRUE(run.read_for(10000, prompt)) << columns << "x" << rows;
    EXPECT_EQ(run.seen().find("Ctrl-C"), std::string::npos) << columns << "x" << rows << ": the notice showed";
  }
}

// A window too small at the start shows the notice and waits, reading
// keys meanwhile: typed ahead, they are the date once the page shows.
TEST_F(TerminalLife, AWindowTooSmallIsWaitedForWithTheNotice) {
  PtyRun run({.columns = 70, .rows = 20});
  ASSERT_TRUE(run.read_for(5000, "This needs a terminal of at least 80x25, not 70x20. Ctrl-C quits."));
  ASSERT_EQ(::write(run.master(), "12/31/92\r", 9), 9);
  run.read_for(300);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), old_record) << "went on while too small";
  run.resize(90, 30);
  EXPECT_TRUE(run.read_for(10000, prompt));
  const auto status = run.wait(5000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 53) << *status;  // no VANTMAIN.TBC here
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "12/31/92\r\n");
}

TEST_F(TerminalLife, AHangUpOrASignalEndsTheWait) {
  for (int sig : {SIGHUP, SIGINT}) {
    PtyRun run({.columns = 70, .rows = 20, .hang_up_ignored = sig == SIGHUP});
    ASSERT_TRUE(run.read_for(5000, "Ctrl-C quits."));
    if (sig == SIGHUP) {
      run.hang_up();
    } else {
      ::kill(run.pid(), SIGINT);
    }
    const auto status = run.wait(2000);
    ASSERT_TRUE(status.has_value()) << "still waiting after signal " << sig;
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << *status;
    EXPECT_EQ(read_file("LSTMPTS.TXT"), old_record);
  }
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
  // A resize to another size repaints, whether it changes the rows, the
  // columns or both.
  for (const auto& [columns, rows] : {std::pair<unsigned short, unsigned short>{80, 26}, {81, 26}, {80, 25}}) {
    const std::size_t before_resize = run.bytes();
    run.resize(columns, rows);
    run.read_for(500);
    EXPECT_GT(run.bytes() - before_resize, 1000u) << "a resize to " << columns << "x" << rows << " was not repainted";
  }
}

// Inside tmux the entry used is tmux's own, whatever TERM says: a refusal
// names that one.
TEST_F(TerminalLife, ARefusalNamesTheEntryUsedNotTerm) {
  if (std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tic to compile an entry with";
  testing_support::write_file("crafted.src", "tmux-256color|tmux's entry without cursor addressing,\n  cr=\\r,\n");
  ASSERT_EQ(std::system("tic -x -o db crafted.src >/dev/null 2>&1"), 0);
  PtyRun run({.error_file = "stderr.txt",
              .environment = {{"TMUX", "/tmp/no-such-socket,1,0"}, {"TERMINFO", (dir.path() / "db").string()}}});
  const auto status = run.wait(5000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << *status;
  const std::string message = read_file("stderr.txt");
  EXPECT_NE(message.find("found the terminal tmux (tmux-256color), which has none"), std::string::npos) << message;
  EXPECT_EQ(message.find("xterm-256color"), std::string::npos) << message;
  EXPECT_EQ(run.bytes(), 0u) << "something was sent";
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
