// SPDX-License-Identifier: MIT
// The record against other processes and a full disk: its name and another
// swapped in a tight loop while it is written, readers in a loop against
// writes in place, a file system with no room for a new file, the record
// removed while the prompt waits, and an end of the run (a terminal hung
// up) during the waits for its lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/record_support.hpp"
#include "tests/temp_dir.hpp"
#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/files/files.hpp>
#include <vantwin/platform/signals.hpp>

namespace files = vantwin::platform::files;
using record_support::Channel;
using record_support::ending;
using record_support::LockHolder;
using record_support::read_record;
using record_support::wait_for;
using record_support::write_record;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A child process that runs `body` until it is ended, here, by SIGKILL.
class Loop {
 public:
  template <class Body>
  explicit Loop(Body body) : pid_(::fork()) {
    if (pid_ == 0)
      for (;;) body();
  }
  ~Loop() {
    if (ended_) return;
    ::kill(pid_, SIGKILL);
    wait_for(pid_);
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // How it ended, if it has by itself; else nothing.
  std::optional<std::string> ended() {
    int status = 0;
    if (!ended_ && ::waitpid(pid_, &status, WNOHANG) == pid_) ended_ = ending(status);
    return ended_;
  }

 private:
  pid_t pid_;
  std::optional<std::string> ended_;
};

struct stat stat_of(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  return st;
}

// ---------------------------------------------------------------------------
// The record and an empty DECOY exchanged by another process as fast as it
// can, while the dialog's read and write run over and over: the write goes
// to the record read or to none, never over DECOY, whose name and contents
// survive every run. (By a check and a rename, about one write in ten went
// over DECOY.)
TEST(RecordRace, ANameSwappedInATightLoopNeverLosesTheOtherFile) {
  TempDir dir;
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  write_file("DECOY", "");
  int decoy = ::open("DECOY", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(decoy, 0);
  // At least this many runs, and on until one got through the swaps (on a
  // loaded machine the swapper can stay on one side for long), for 30 s at
  // most.
  constexpr int least_runs = 1000;
  constexpr double most_seconds = 30;
  int runs = 0, written = 0, refused = 0, decoy_lost = 0, unread = 0;
  std::string last_written = "02-15-1993\r\n";
  // The exchanges the writes make: one per write that gets that far, more
  // where what it displaced was not the record, and was changed back.
  static int exchanges = 0;
  exchanges = 0;
  const files::ScopedIo counted;
  files::io().renameat2 = [](int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    ++exchanges;
    return files::system_io().renameat2(from_dir, from, to_dir, to, flags);
  };
  {
    const Loop swapper([] { ::renameat2(AT_FDCWD, "LSTMPTS.TXT", AT_FDCWD, "DECOY", RENAME_EXCHANGE); });
    const auto start = Clock::now();
    for (int run = 0; run < least_runs || (written == 0 && seconds_since(start) < most_seconds); ++run, ++runs) {
      // DECOY holds no field: a read that finds it under the name fails.
      // Tried for a second at most (the swapper may be off the processor).
      const auto reading = Clock::now();
      bool read = false;
      while (!(read = read_record().rfind("error", 0) != 0) && seconds_since(reading) < 1) {
      }
      if (!read) ++unread;
      const std::string date = "RUN " + std::to_string(run);
      const int error = write_record(date);
      (error == 0 ? written : refused)++;
      if (error == 0) last_written = date + "\r\n";
      ASSERT_TRUE(error == 0 || error == 75) << "run " << run << ": error " << error;
      const struct stat st = stat_of(decoy);
      if (st.st_nlink != 1 || st.st_size != 0) {
        ++decoy_lost;  // counted, then put back for the next run
        ::close(decoy);
        ::unlink("DECOY");
        write_file("DECOY", "");
        decoy = ::open("DECOY", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(decoy, 0);
      }
    }
    files::close_all();
  }
  ::testing::Test::RecordProperty("runs", runs);
  ::testing::Test::RecordProperty("written", written);
  ::testing::Test::RecordProperty("refused", refused);
  ::testing::Test::RecordProperty("decoy_lost", decoy_lost);
  ::testing::Test::RecordProperty("exchanges", exchanges);
  const std::string figures = "of " + std::to_string(runs) + " runs: " + std::to_string(written) + " written, " +
                              std::to_string(refused) + " refused, " + std::to_string(unread) + " never read";
  EXPECT_EQ(decoy_lost, 0) << figures;
  EXPECT_EQ(unread, 0) << figures;
  EXPECT_GT(written, 0) << "no write got through the swaps in " << most_seconds << " s, " << figures;
  // Whatever names the swaps left them under, DECOY is still there, and so
  // is the last record written. A write that displaced DECOY and could not
  // get its own file back while the swaps went on (on a busy machine) leaves
  // what it holds under a hidden name: DECOY or a record, never lost; no
  // other file is ever left.
  const struct stat decoy_now = stat_of(decoy);
  bool last_there = false;
  int hidden = 0;
  std::string strange;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string(), bytes = read_file(name);
    struct stat st {};
    ::lstat(name.c_str(), &st);
    hidden += name.front() == '.' ? 1 : 0;
    last_there = last_there || bytes == last_written;
    if (st.st_ino != decoy_now.st_ino && bytes.rfind("RUN ", 0) != 0) strange += name + " ";
  }
  ::testing::Test::RecordProperty("hidden_left", hidden);
  EXPECT_EQ(decoy_now.st_nlink, 1u);
  EXPECT_TRUE(last_there) << last_written;
  EXPECT_EQ(strange, "") << "neither DECOY nor a record";
}

// ---------------------------------------------------------------------------
// Every field of the record through the program's own reader, up to the end.
std::vector<std::string> fields_read() {
  std::vector<std::string> fields;
  try {
    files::open_for_reading(1, "LSTMPTS.TXT");
    for (;;) fields.push_back(files::read_field(1));
  } catch (const vantwin::platform::Error& e) {
    if (e.number() != 62) fields.push_back("error " + std::to_string(e.number()));
  }
  files::close_all();
  return fields;
}

// A record rewritten in place (hard-linked) in a loop, a longer date and a
// shorter by turns, while the program's reader reads it in a loop: every
// read that had the lock is one whole record, never the shorter followed
// by the rest of the longer. Readers and the write in place exclude each
// other by the record's lock; a reader waits for it blocked in flock, so
// that the looping writer, which takes it again within microseconds, cannot
// keep it from the reader. A read that waited past its 2 s (it then reads
// without the lock, and may see a write half done) is an outcome reported
// with the figures, not judged: on a machine busy enough for it, the test
// says so.
TEST(RecordRace, ReadersNeverSeeAWriteInPlaceHalfDone) {
  TempDir dir;
  const std::string longer = "03-01-1993 AND SOME MORE", shorter = "3/1";
  write_file("LSTMPTS.TXT", shorter + "\r\n");
  std::filesystem::create_hard_link("LSTMPTS.TXT", "LINK");
  int reads = 0, half = 0, past_the_wait = 0;
  double longest_read = 0;
  std::string first_half, writer_ended;
  // The writes done, counted where both processes see it.
  auto* writes =
      static_cast<int*>(::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(writes, MAP_FAILED);
  *writes = 0;
  const auto start = Clock::now();
  {
    Loop writer([&] {
      if (const int e = write_record(*writes % 2 == 0 ? longer : shorter)) std::_Exit(e);
      ++*writes;
    });
    // Enough of both, however busy the machine: on for 60 s at most.
    while ((reads < 1000 || *writes < 300) && seconds_since(start) < 60 && !writer.ended()) {
      const auto reading = Clock::now();
      const std::vector<std::string> fields = fields_read();
      const double took = seconds_since(reading);
      longest_read = std::max(longest_read, took);
      ++reads;
      if (took >= 1.9) {
        ++past_the_wait;
        continue;
      }
      // A whole record: the date, then the empty field between CR and LF.
      const bool whole = fields.size() == 2 && (fields[0] == longer || fields[0] == shorter) && fields[1].empty();
      if (!whole && half++ == 0)
        for (const std::string& f : fields) first_half += "[" + f + "]";
    }
    writer_ended = writer.ended().value_or("");
  }
  const double seconds = seconds_since(start);
  const std::string figures = std::to_string(reads) + " reads and " + std::to_string(*writes) + " writes in " +
                              std::to_string(seconds) + " s; " + std::to_string(past_the_wait) +
                              " reads past the lock's wait; the longest read " + std::to_string(longest_read) + " s";
  ::testing::Test::RecordProperty("reads", reads);
  ::testing::Test::RecordProperty("writes", *writes);
  ::testing::Test::RecordProperty("half", half);
  ::testing::Test::RecordProperty("past_the_wait", past_the_wait);
  ::testing::Test::RecordProperty("longest_read_ms", static_cast<int>(longest_read * 1000));
  std::printf("%s\n", figures.c_str());
  EXPECT_EQ(half, 0) << "the first: " << first_half << "; " << figures;
  EXPECT_EQ(writer_ended, "") << "the writer gave up (exit 75: the readers kept the lock 2 s); " << figures;
  // Both sides went on, interleaved: readers were not starved.
  EXPECT_GE(reads - past_the_wait, 100) << figures;
  EXPECT_GE(*writes, 100) << figures;
  ::munmap(writes, sizeof(int));
}

// ---------------------------------------------------------------------------
// A full file system (a tmpfs of 12 KB, filled up) has no block for a new
// file: the record is rewritten in its own block instead, longer or
// shorter, and nothing is lost. An empty record has no block and stays.
TEST(RecordRace, AFullDiskTakesTheDateInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to mount a small tmpfs of its own";
  struct Case {
    const char* name;
    std::string old_record, date;
    int write;
  } cases[] = {
      {"a longer date", "02-15-1993\r\n", "03-01-1993 AND SOME MORE", 0},
      {"a shorter date", "02-15-1993, OLD\r\n", "3/1", 0},
      {"the longest date", "02-15-1993\r\n", std::string(255, '9'), 0},
      {"an empty record", "", "3/1", 61},
  };
  constexpr int no_namespace = 77, not_full = 78;
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directory("small");
    const int status = record_support::status_as(record_support::root, [&c] {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("vant-full", "small", "tmpfs", 0, "size=12k") != 0 || ::chdir("small") != 0)
        return no_namespace;
      write_file("LSTMPTS.TXT", c.old_record);
      struct stat before {};
      ::stat("LSTMPTS.TXT", &before);
      {
        FILE* filler = std::fopen("FILLER", "wb");
        while (filler != nullptr && std::fputc('x', filler) != EOF && std::fflush(filler) == 0) {
        }
        if (filler != nullptr) std::fclose(filler);
      }
      const int probe = ::open(".", O_TMPFILE | O_RDWR, 0600);
      if (probe < 0 || ::write(probe, "x", 1) == 1) return not_full;
      ::close(probe);
      const std::string read = read_record();
      if (!c.old_record.empty() && read != "02-15-1993") return 1;
      const int error = write_record(c.date);
      files::close_all();
      struct stat after {};
      ::stat("LSTMPTS.TXT", &after);
      if (error != c.write) return 100 + error;
      if (read_file("LSTMPTS.TXT") != (error == 0 ? c.date + "\r\n" : c.old_record)) return 2;
      if (after.st_ino != before.st_ino) return 3;
      return record_support::others({"LSTMPTS.TXT", "FILLER"}).empty() ? 0 : 4;
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == no_namespace) GTEST_SKIP() << "no mount namespace of its own here";
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == not_full) << c.name << ": the tmpfs did not fill";
    EXPECT_EQ(ending(status), "exit 0")
        << c.name << " (1: not read, 2: wrong contents, 3: not in place, 4: left behind, 1NN: error NN)";
  }
}

// ---------------------------------------------------------------------------
// The record removed after the dialog read it (while the prompt waits) is
// made again, where it was, in the mode a new file gets; the tie then holds
// for the new one. A name that leads elsewhere by then is left alone.
TEST(RecordRace, ARemovedRecordIsMadeAgain) {
  struct Case {
    const char* name;
    void (*before)();  // the record as the dialog reads it
    void (*between)();
    int write;
    const char* written;  // the file that holds the new record, if any
  } cases[] = {
      {"removed", [] { write_file("LSTMPTS.TXT", "02-15-1993\r\n"); }, [] { ::unlink("LSTMPTS.TXT"); }, 0,
       "LSTMPTS.TXT"},
      {"removed behind a link that stays",
       [] {
         std::filesystem::create_directory("store");
         write_file("store/REC", "02-15-1993\r\n");
         std::filesystem::create_symlink("store/REC", "LSTMPTS.TXT");
       },
       [] { ::unlink("store/REC"); }, 0, "store/REC"},
      {"the link removed, the record kept elsewhere",
       [] {
         std::filesystem::create_directory("store");
         write_file("store/REC", "02-15-1993\r\n");
         std::filesystem::create_symlink("store/REC", "LSTMPTS.TXT");
       },
       [] { ::unlink("LSTMPTS.TXT"); }, 75, nullptr},
      {"removed, then a link to another file put there",
       [] {
         write_file("LSTMPTS.TXT", "02-15-1993\r\n");
         write_file("OTHER", "OTHER\r\n");
       },
       [] {
         ::unlink("LSTMPTS.TXT");
         std::filesystem::create_symlink("OTHER", "LSTMPTS.TXT");
       },
       75, nullptr},
      {"removed, then a dangling link put there", [] { write_file("LSTMPTS.TXT", "02-15-1993\r\n"); },
       [] {
         ::unlink("LSTMPTS.TXT");
         std::filesystem::create_symlink("ELSEWHERE", "LSTMPTS.TXT");
       },
       75, nullptr},
      {"its directory removed and made again",
       [] {
         std::filesystem::create_directory("store");
         write_file("store/REC", "02-15-1993\r\n");
         std::filesystem::create_symlink("store/REC", "LSTMPTS.TXT");
       },
       [] {
         std::filesystem::remove_all("store");
         std::filesystem::create_directory("store");
       },
       75, nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.before();
    const mode_t mask = ::umask(027);
    EXPECT_EQ(read_record(), "02-15-1993") << c.name;
    c.between();
    const int error = write_record("03-01-1993");
    const int again = write_record("3/1");  // the tie holds for the file made
    files::close_all();
    ::umask(mask);
    EXPECT_EQ(error, c.write) << c.name;
    if (c.written != nullptr) {
      EXPECT_EQ(again, 0) << c.name;
      EXPECT_EQ(read_file(c.written), "3/1\r\n") << c.name;
      struct stat st {};
      ::stat(c.written, &st);
      EXPECT_EQ(st.st_mode & 07777, 0640u) << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists("ELSEWHERE")) << c.name;
      EXPECT_NE(read_file("LSTMPTS.TXT"), "3/1\r\n") << c.name;
    }
    if (std::filesystem::exists("OTHER")) {
      EXPECT_EQ(read_file("OTHER"), "OTHER\r\n") << c.name;
    }
    EXPECT_EQ(record_support::others({"LSTMPTS.TXT", "OTHER", "store"}), "") << c.name << ": left behind";
  }
}

// The run must end once this file exists: what the terminal's hang-up
// check says, here without a terminal.
int ended_when_marked() { return ::access("ENDED", F_OK) == 0 ? SIGHUP : 0; }

// An end of the run that comes as no signal (a terminal hung up while
// SIGHUP is ignored) during the wait for the record's lock, in the read or
// in the write in place: the run ends at once as by SIGHUP, the record as
// it was. Without the end, each wait lasts its 2 seconds.
TEST(RecordRace, AnEndOfTheRunDuringALockWaitEndsItAtOnce) {
  struct Case {
    const char* name;
    int held;  // the other process's lock
    bool read;
  } cases[] = {
      {"the write in place, a reader holding the lock", LOCK_SH, false},
      {"the read, a writer holding the lock", LOCK_EX, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    std::filesystem::create_hard_link("LSTMPTS.TXT", "LINK");
    const LockHolder holder(c.held);
    ASSERT_TRUE(holder.locked()) << c.name;
    const pid_t run = ::fork();
    if (run == 0) {
      ::signal(SIGHUP, SIG_IGN);
      vantwin::platform::signals::handle_ending_signals();
      const vantwin::platform::signals::EndCheck hung_up(ended_when_marked);
      std::_Exit(c.read ? (read_record() == "02-15-1993" ? 0 : 1) : write_record("03-01-1993"));
    }
    ::usleep(300'000);
    write_file("ENDED", "");
    const auto start = Clock::now();
    const int status = wait_for(run);
    const double took = seconds_since(start);
    ::testing::Test::RecordProperty(c.read ? "read_ms" : "write_ms", static_cast<int>(took * 1000));
    EXPECT_EQ(ending(status), "signal " + std::to_string(SIGHUP)) << c.name;
    EXPECT_LT(took, 1.0) << c.name << " (the wait alone lasts 2 s)";
    EXPECT_EQ(read_file("LSTMPTS.TXT"), "02-15-1993\r\n") << c.name;
  }
}

}  // namespace
