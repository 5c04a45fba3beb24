// SPDX-License-Identifier: MIT
// The record's write stopped: killed or signalled at each point it passes,
// killed at random moments, and two writers at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "tests/record_support.hpp"
#include "tests/temp_dir.hpp"
#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/files/files.hpp>
#include <vantwin/platform/signals.hpp>

namespace files = vantwin::platform::files;
using record_support::Channel;
using record_support::ending;
using record_support::field_of_existing;
using record_support::wait_for;
using record_support::write_record;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// ---------------------------------------------------------------------------
// Fixed points: every call the write makes through the table is one,
// numbered in order; a child acts at the one chosen, before the call.

int points_passed = 0;
int point_chosen = 0;
void (*act_at_point)() = nullptr;

void reached() {
  if (++points_passed == point_chosen && act_at_point != nullptr) act_at_point();
}

const files::Io& real() { return files::system_io(); }

files::Io with_points() {
  files::Io io = real();
  io.openat = [](int d, const char* p, int f, mode_t m) { return reached(), real().openat(d, p, f, m); };
  io.read = [](int fd, void* b, size_t n) { return reached(), real().read(fd, b, n); };
  io.write = [](int fd, const void* b, size_t n) { return reached(), real().write(fd, b, n); };
  io.pread = [](int fd, void* b, size_t n, off_t at) { return reached(), real().pread(fd, b, n, at); };
  io.pwrite = [](int fd, const void* b, size_t n, off_t at) { return reached(), real().pwrite(fd, b, n, at); };
  io.fsync = [](int fd) { return reached(), real().fsync(fd); };
  io.fchmod = [](int fd, mode_t m) { return reached(), real().fchmod(fd, m); };
  io.fchown = [](int fd, uid_t u, gid_t g) { return reached(), real().fchown(fd, u, g); };
  io.perm_copy_fd = [](const char* a, int f, const char* b, int t, error_context* c) {
    return reached(), real().perm_copy_fd(a, f, b, t, c);
  };
  io.attr_copy_fd = [](const char* a, int f, const char* b, int t, int (*k)(const char*, error_context*),
                       error_context* c) { return reached(), real().attr_copy_fd(a, f, b, t, k, c); };
  io.ftruncate = [](int fd, off_t n) { return reached(), real().ftruncate(fd, n); };
  io.linkat = [](int fd, const char* a, int td, const char* b, int f) {
    return reached(), real().linkat(fd, a, td, b, f);
  };
  io.renameat2 = [](int fd, const char* a, int td, const char* b, unsigned f) {
    return reached(), real().renameat2(fd, a, td, b, f);
  };
  io.close = [](int fd) { return reached(), real().close(fd); };
  io.unlinkat = [](int d, const char* p, int f) { return reached(), real().unlinkat(d, p, f); };
  return io;
}

// A write of `date` over `old_record`, by a new file renamed over it or
// in place (the record hard-linked).
struct Scene {
  const char* name;
  bool in_place;
  std::string old_record, date;
  std::string new_record() const { return date + "\r\n"; }
  void set() const {
    write_file("LSTMPTS.TXT", old_record);
    std::filesystem::remove("LINK");
    if (in_place) std::filesystem::create_hard_link("LSTMPTS.TXT", "LINK");
  }
};

const Scene scenes[] = {
    {"renamed, longer", false, "02-15-1993, OLD\r\n", "03-01-1993 AND SOME MORE"},
    {"renamed, shorter", false, "02-15-1993, OLD\r\n", "3/1"},
    {"in place, longer", true, "02-15-1993, OLD\r\n", "03-01-1993 AND SOME MORE"},
    {"in place, shorter", true, "02-15-1993, OLD\r\n", "3/1"},
};

// What a write killed in place may leave: its first field is old or new,
// and the bytes are those of one of its steps.
bool a_step_of(const Scene& s, const std::string& now) {
  const std::string fresh = s.new_record();
  const std::string grown =
      s.old_record + std::string(fresh.size() > s.old_record.size() ? fresh.size() - s.old_record.size() : 0, '\0');
  const std::string uncut = fresh.size() < s.old_record.size() ? fresh + s.old_record.substr(fresh.size()) : fresh;
  return now == s.old_record || now == fresh || now == grown || now == uncut;
}

// Names a killed writer left, each checked to be a hidden file that holds
// the new record (not yet exchanged with the old) or the old one (exchanged,
// not yet removed), then removed.
std::string clear_leftovers(const Scene& s) {
  std::string wrong;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name == "LSTMPTS.TXT" || name == "LINK") continue;
    const std::string held = read_file(name);
    if (name.rfind(".LSTMPTS.TXT.", 0) != 0 || (held != s.new_record() && held != s.old_record)) wrong += name + " ";
    std::filesystem::remove(e.path());
  }
  return wrong;
}

// SIGKILL at each point of the write: the record is the old one or the new
// one (in place: its first field, the bytes one step's), and only the
// instants between naming the new file and removing the old one after the
// exchange leave a hidden file.
TEST(RecordCrash, KilledAtEachPointLeavesOldOrNew) {
  TempDir dir;
  for (const Scene& s : scenes) {
    bool saw_old = false, saw_new = false;
    for (int point = 1;; ++point) {
      ASSERT_LT(point, 100) << s.name << ": the write never ends";
      s.set();
      const int status = record_support::status_as(record_support::root, [&] {
        files::io() = with_points();
        point_chosen = point;
        act_at_point = [] { ::kill(::getpid(), SIGKILL); };
        return write_record(s.date);
      });
      const std::string now = read_file("LSTMPTS.TXT");
      if (!WIFSIGNALED(status)) {  // past the last point
        ASSERT_EQ(ending(status), "exit 0") << s.name;
        EXPECT_EQ(now, s.new_record()) << s.name;
        break;
      }
      ASSERT_EQ(WTERMSIG(status), SIGKILL) << s.name << ", point " << point;
      if (s.in_place) {
        EXPECT_TRUE(a_step_of(s, now)) << s.name << ", point " << point << ": " << now;
        const std::string field = field_of_existing();
        EXPECT_TRUE(field == "02-15-1993" || field == s.date) << s.name << ", point " << point << ": " << field;
      } else {
        EXPECT_TRUE(now == s.old_record || now == s.new_record()) << s.name << ", point " << point << ": " << now;
      }
      EXPECT_EQ(clear_leftovers(s), "") << s.name << ", point " << point;
      (field_of_existing() == "02-15-1993" ? saw_old : saw_new) = true;
    }
    EXPECT_TRUE(saw_old) << s.name << ": no point before the change";
    EXPECT_TRUE(saw_new) << s.name << ": no point after it";
  }
}

// A signal that ends the program, sent while the write pauses at each of
// its points, by the program's own handler: in place it is held until the
// write is whole; by a new file it takes that file along. Either way the
// record is then the old one or the new one, byte for byte, nothing left.
TEST(RecordCrash, ASignalAtEachPointLandsBeforeOrAfterTheWrite) {
  static const Channel* pausing = nullptr;
  const int sent[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM};
  TempDir dir;
  for (const Scene& s : scenes) {
    bool saw_old = false, saw_new = false;
    for (int point = 1;; ++point) {
      ASSERT_LT(point, 100) << s.name << ": the write never ends";
      const int sig = sent[point % std::size(sent)];
      s.set();
      Channel talk;
      const pid_t child = ::fork();
      if (child == 0) {
        talk.be_child();
        vantwin::platform::signals::handle_ending_signals();
        pausing = &talk;
        files::io() = with_points();
        point_chosen = point;
        act_at_point = [] {
          pausing->send("at the point");
          (void)pausing->receive();
        };
        std::_Exit(write_record(s.date));
      }
      talk.be_parent();
      const bool paused = talk.receive().has_value();
      if (paused) {
        ::kill(child, sig);
        talk.send("go on");
      }
      const int status = wait_for(child);
      const std::string now = read_file("LSTMPTS.TXT");
      const std::string what = std::string(s.name) + ", point " + std::to_string(point);
      if (!paused) {
        ASSERT_EQ(ending(status), "exit 0") << what;
        EXPECT_EQ(now, s.new_record()) << what;
        break;
      }
      ASSERT_EQ(ending(status), "signal " + std::to_string(sig)) << what;
      EXPECT_TRUE(now == s.old_record || now == s.new_record()) << what << ": " << now;
      EXPECT_EQ(record_support::others({"LSTMPTS.TXT", "LINK"}), "") << what << ": left behind";
      (now == s.old_record ? saw_old : saw_new) = true;
    }
    EXPECT_TRUE(saw_old) << s.name << ": no point before the change";
    EXPECT_TRUE(saw_new) << s.name << ": no point after it";
  }
}

// ---------------------------------------------------------------------------
// Random moments, for what falls between the calls.

// Writes `date` as the record in a child process `rounds` times; its pid.
// It exits with the error number of the first write that fails.
pid_t write_in_child(const std::string& date, int rounds) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int i = 0; i < rounds; ++i)
      if (const int e = write_record(date)) std::_Exit(e);
    std::_Exit(0);
  }
  return pid;
}

int trials() {
  const char* n = std::getenv("VANT_CRASH_TRIALS");
  return n != nullptr ? std::atoi(n) : 100;
}

// The longest time a whole write in a child takes, fork to end, after
// `set`: the span a random kill is drawn from, so that it lands before,
// amid and after the write.
template <class Set>
std::chrono::microseconds span_of_a_write(Set set, const std::string& date) {
  std::chrono::microseconds longest{0};
  for (int i = 0; i < 5; ++i) {
    set();
    const auto start = std::chrono::steady_clock::now();
    wait_for(write_in_child(date, 1));
    longest = std::max(longest,
                       std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
  }
  return longest;
}

// Kills a writer at random moments across `span`: trials() times, then on
// until both outcomes have been seen (at most ten times as many). `judge`
// tells what a killed write left: true for the old record, false for the
// new one, none for anything else (having said what).
template <class Set, class Judge>
void kill_at_random_moments(unsigned seed, const std::string& label, Set set, const std::string& date, Judge judge) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<long> moment(0, span_of_a_write(set, date).count());
  int saw_old = 0, saw_new = 0;
  for (int t = 0; t < 10 * trials() && (t < trials() || saw_old == 0 || saw_new == 0); ++t) {
    set();
    const pid_t child = write_in_child(date, 1);
    ::usleep(static_cast<useconds_t>(moment(rng)));
    ::kill(child, SIGKILL);
    wait_for(child);
    const std::optional<bool> old = judge();
    ASSERT_TRUE(old.has_value()) << "trial " << t;
    (*old ? saw_old : saw_new)++;
  }
  EXPECT_GT(saw_old, 0) << "no kill came before the write";
  EXPECT_GT(saw_new, 0) << "no kill came after it";
  ::testing::Test::RecordProperty(label + "_old", saw_old);
  ::testing::Test::RecordProperty(label + "_new", saw_new);
}

// A write killed at any moment leaves exactly the old record or the new one.
TEST(RecordCrash, KilledAtARandomMomentLeavesOldOrNew) {
  TempDir dir;
  const std::string old_record = "02-15-1993\r\n", new_record = "03-01-1993\r\n";
  kill_at_random_moments(
      26, "renamed", [&] { write_file("LSTMPTS.TXT", old_record); }, "03-01-1993",
      [&]() -> std::optional<bool> {
        const std::string now = read_file("LSTMPTS.TXT");
        for (const auto& e : std::filesystem::directory_iterator("."))  // what a killed writer left
          if (e.path().filename() != "LSTMPTS.TXT") std::filesystem::remove(e.path());
        if (now == old_record || now == new_record) return now == old_record;
        ADD_FAILURE() << "neither old nor new: " << now;
        return std::nullopt;
      });
}

// The same rewritten in place (a hard-linked record): killed at any moment,
// its first field reads as the old date or the new one.
TEST(RecordCrash, KilledInPlaceAtARandomMomentReadsOldOrNew) {
  TempDir dir;
  for (const std::string date : {"03-01-1993 AND SOME MORE", "3/1"}) {
    kill_at_random_moments(
        27, date.size() > 3 ? "longer" : "shorter",
        [] {
          write_file("LSTMPTS.TXT", "02-15-1993, OLD\r\n");
          std::filesystem::remove("LINK");
          std::filesystem::create_hard_link("LSTMPTS.TXT", "LINK");
        },
        date,
        [&]() -> std::optional<bool> {
          const std::string now = field_of_existing();
          if (now == "02-15-1993" || now == date) return now == "02-15-1993";
          ADD_FAILURE() << "neither old nor new: " << now;
          return std::nullopt;
        });
  }
}

// A signal that ends the program during the write removes the new file
// before the program ends, by the program's own handler.
TEST(RecordCrash, ASignalDuringTheWriteLeavesNothingBehind) {
  TempDir dir;
  std::mt19937 rng(28);
  for (int t = 0; t < trials(); ++t) {
    write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    const pid_t child = ::fork();
    if (child == 0) {
      vantwin::platform::signals::handle_ending_signals();
      for (;;) (void)write_record("03-01-1993");
    }
    ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(rng));
    ::kill(child, SIGTERM);
    const int status = wait_for(child);
    ASSERT_EQ(ending(status), "signal " + std::to_string(SIGTERM)) << "trial " << t;
    ASSERT_EQ(testing_support::entries(), 1) << "trial " << t << ": a new file was left";
    const std::string now = read_file("LSTMPTS.TXT");
    ASSERT_TRUE(now == "02-15-1993\r\n" || now == "03-01-1993\r\n") << "trial " << t << ": " << now;
  }
}

// ---------------------------------------------------------------------------
// Two writers at once.

// Reads the record with `read` until both writers have ended, checking each
// reading with `whole`; the writers' endings.
template <class Read, class Whole>
std::string watch_two_writers(pid_t a, pid_t b, Read read, Whole whole) {
  int status[2] = {0, 0};
  bool running[2] = {true, true};
  while (running[0] || running[1]) {
    const std::string now = read();
    if (!whole(now)) {
      ADD_FAILURE() << "read amid the writes: " << now;
      break;
    }
    for (int i = 0; i < 2; ++i)
      if (running[i] && ::waitpid(i == 0 ? a : b, &status[i], WNOHANG) != 0) running[i] = false;
  }
  for (int i = 0; i < 2; ++i)
    if (running[i]) status[i] = wait_for(i == 0 ? a : b);
  return ending(status[0]) + ", " + ending(status[1]);
}

// Two runs writing at the same time: the record is always one whole record,
// and both runs' writes succeed.
TEST(RecordCrash, TwoWritersAtOnceLeaveOneWholeRecord) {
  TempDir dir;
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  const pid_t a = write_in_child("AAAAAAAAAA", 100);
  const pid_t b = write_in_child("BBBBBBBBBB", 100);
  const std::string endings = watch_two_writers(
      a, b, [] { return read_file("LSTMPTS.TXT"); },
      [](const std::string& now) {
        return now == "02-15-1993\r\n" || now == "AAAAAAAAAA\r\n" || now == "BBBBBBBBBB\r\n";
      });
  EXPECT_EQ(endings, "exit 0, exit 0");
  const std::string last = read_file("LSTMPTS.TXT");
  EXPECT_TRUE(last == "AAAAAAAAAA\r\n" || last == "BBBBBBBBBB\r\n") << last;
  EXPECT_EQ(testing_support::entries(), 1);
}

// The same in place, with dates of different lengths: never a mixture, each
// waiting for the other's lock.
TEST(RecordCrash, TwoWritersInPlaceNeverMix) {
  TempDir dir;
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  std::filesystem::create_hard_link("LSTMPTS.TXT", "LINK");
  const pid_t a = write_in_child("AAAAAAAAAAAAAAAAAAAA", 100);
  const pid_t b = write_in_child("BBBB", 100);
  const std::string endings = watch_two_writers(a, b, field_of_existing, [](const std::string& now) {
    return now == "02-15-1993" || now == "AAAAAAAAAAAAAAAAAAAA" || now == "BBBB";
  });
  EXPECT_EQ(endings, "exit 0, exit 0");
  const std::string last = read_file("LSTMPTS.TXT");
  EXPECT_TRUE(last == "AAAAAAAAAAAAAAAAAAAA\r\n" || last == "BBBB\r\n") << last;
}

}  // namespace
