#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/runtime/error.hpp"
#include "platform/runtime/file_io.hpp"
#include "platform/runtime/files.hpp"
#include "tests/temp_dir.hpp"

namespace files = platform::files;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// The first field of the record as it stands, or "error N".
std::string field_of_existing() {
  try {
    files::open_for_reading(1, "LSTMPTS.TXT");
    std::string field = files::read_field(1);
    files::close(1);
    return field;
  } catch (const platform::Error& e) {
    files::close_all();
    return "error " + std::to_string(e.number());
  }
}

std::string field_of(const std::string& bytes) {
  write_file("LSTMPTS.TXT", bytes);
  return field_of_existing();
}

TEST(RecordReader, FirstField) {
  TempDir dir;
  const std::string long_field(300, 'x');
  struct Case {
    const char* name;
    std::string bytes, field;
  } cases[] = {
      {"a written record", "02-15-1993\r\n", "02-15-1993"},
      {"leading spaces dropped", "   02-15-1993\r\n", "02-15-1993"},
      {"a tab is not skipped", "\t02\r\n", "\t02"},
      {"up to the first comma", "MARCH 1, 1993\r\n", "MARCH 1"},
      {"a line feed ends it", "03-01-93\nrest", "03-01-93"},
      {"spaces before the delimiter stay", "03-01  \r\n", "03-01  "},
      {"quoted", "  \"MARCH 1, 1993\" tail\r\n", "MARCH 1, 1993"},
      {"quoted, unterminated", "\"03-01-1993", "error 62"},
      {"an empty first line", "\r\n02-15-1993\r\n", ""},
      {"two lines: only the first", "01-01-1990\r\n02-02-1992\r\n", "01-01-1990"},
      {"empty file", "", "error 62"},
      {"only spaces", "     ", "error 62"},
      {"no line end", "02-15-1993", "error 62"},
      {"Ctrl-Z ends the file", "02-15\x1a-1993\r\n", "error 62"},
      {"Ctrl-Z after the field", "02-15-1993\r\n\x1a", "02-15-1993"},
      {"Ctrl-Z before anything",
       "\x1a"
       "02-15-1993\r\n",
       "error 62"},
      {"cut after 255 bytes", long_field + "\r\n", std::string(255, 'x')},
      {"cut after 255 bytes, but it must end", long_field, "error 62"},
      {"quoted, cut after 255", "\"" + long_field + "\"", std::string(255, 'x')},
      {"exactly 255, then the quote", "\"" + std::string(255, 'y') + "\"", std::string(255, 'y')},
      {"exactly 255, then the line end", std::string(255, 'y') + "\r\n", std::string(255, 'y')},
  };
  for (const Case& c : cases) EXPECT_EQ(field_of(c.bytes), c.field) << c.name;
}

TEST(RecordReader, FilesThatCannotBeRead) {
  TempDir dir;
  auto open_error = [] {
    try {
      files::open_for_reading(1, "LSTMPTS.TXT");
      files::close(1);
      return 0;
    } catch (const platform::Error& e) {
      return e.number();
    }
  };
  EXPECT_EQ(open_error(), 53);
  std::filesystem::create_directory("LSTMPTS.TXT");
  EXPECT_EQ(open_error(), 75);
  std::filesystem::remove("LSTMPTS.TXT");
  ASSERT_EQ(::mkfifo("LSTMPTS.TXT", 0644), 0);
  EXPECT_EQ(open_error(), 75);  // and it does not hang
  std::filesystem::remove("LSTMPTS.TXT");
  std::filesystem::create_symlink("missing", "LSTMPTS.TXT");
  EXPECT_EQ(open_error(), 53);
}

class RecordWriter : public ::testing::Test {
 protected:
  void TearDown() override { files::io() = files::system_io(); }

  // Writes a new record as the dialog does; the error number, or 0.
  static int write_record(const std::string& date) {
    try {
      files::open_for_writing(1, "LSTMPTS.TXT");
      files::write(1, date + "\r\n");
      files::close(1);
      return 0;
    } catch (const platform::Error& e) {
      files::close_all();
      return e.number();
    }
  }
  TempDir dir;
};

TEST_F(RecordWriter, WritesExactlyTheDateAndALineEnd) {
  EXPECT_EQ(write_record("03-01-1993"), 0);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "03-01-1993\r\n");
  write_file("LSTMPTS.TXT", "01-01-1990\r\nsecond line\r\n");
  ::chmod("LSTMPTS.TXT", 0640);
  EXPECT_EQ(write_record("12/31/92"), 0);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "12/31/92\r\n");
  struct stat st {};
  ::stat("LSTMPTS.TXT", &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(testing_support::entries(), 1);
}

TEST_F(RecordWriter, AReadOnlyRecordIsNotReplaced) {
  write_file("LSTMPTS.TXT", "01-01-1990\r\n");
  ::chmod("LSTMPTS.TXT", 0444);
  EXPECT_EQ(write_record("03-01-1993"), 75);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "01-01-1990\r\n");
  EXPECT_EQ(testing_support::entries(), 1);
}

// Each step of the write failing in turn leaves the old record exactly and
// no temporary file behind.
TEST_F(RecordWriter, AFailureAtAnyStepKeepsTheOldRecord) {
  static int fail_errno = 0;
  // clang-format off
  struct Step {
    const char* name;
    void (*inject)(files::Io&);
    int error;
  } steps[] = {
      {"create", [](files::Io& io) { io.mkstemp = [](char*) { errno = fail_errno; return -1; }; }, 75},
      {"write", [](files::Io& io) { io.write = [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; }; }, 61},
      {"short write then full",
       [](files::Io& io) {
         io.write = [](int fd, const void* b, size_t n) -> ssize_t {
           static bool first = true;
           if (first) {
             first = false;
             return ::write(fd, b, n / 2);
           }
           errno = ENOSPC;
           return -1;
         };
       },
       61},
      {"flush", [](files::Io& io) { io.fsync = [](int) { errno = EIO; return -1; }; }, 75},
      {"permissions", [](files::Io& io) { io.fchmod = [](int, mode_t) { errno = EPERM; return -1; }; }, 75},
      {"close", [](files::Io& io) { io.close = [](int fd) { ::close(fd); errno = EIO; return -1; }; }, 75},
      {"rename", [](files::Io& io) { io.rename = [](const char*, const char*) { errno = EACCES; return -1; }; }, 75},
  };
  // clang-format on
  for (const Step& step : steps) {
    fail_errno = EACCES;
    write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    step.inject(files::io());
    EXPECT_EQ(write_record("03-01-1993"), step.error) << step.name;
    files::io() = files::system_io();
    EXPECT_EQ(read_file("LSTMPTS.TXT"), "02-15-1993\r\n") << step.name;
    EXPECT_EQ(testing_support::entries(), 1) << step.name;
  }
}

TEST_F(RecordWriter, AnUnwritableDirectoryIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes any directory";
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  ::chmod(".", 0555);
  EXPECT_EQ(write_record("03-01-1993"), 75);
  ::chmod(".", 0755);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "02-15-1993\r\n");
}

TEST_F(RecordWriter, AResetAbandonsAWriteInProgress) {
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  files::open_for_writing(1, "LSTMPTS.TXT");
  files::write(1, "03-01");
  files::close_all();
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "02-15-1993\r\n");
  EXPECT_EQ(testing_support::entries(), 1);
}

}  // namespace

namespace {

// Writes `date` as the record in a child process; returns its pid.
pid_t write_in_child(const std::string& date, int rounds) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int i = 0; i < rounds; ++i) {
      try {
        files::open_for_writing(1, "LSTMPTS.TXT");
        files::write(1, date + "\r\n");
        files::close(1);
      } catch (const platform::Error&) {
        std::_Exit(1);
      }
    }
    std::_Exit(0);
  }
  return pid;
}

int trials() {
  const char* n = std::getenv("VANT_CRASH_TRIALS");
  return n != nullptr ? std::atoi(n) : 100;
}

// A write killed at any moment leaves exactly the old record or the new one.
TEST(RecordCrash, KilledAtARandomMomentLeavesOldOrNew) {
  TempDir dir;
  std::mt19937 rng(26);
  const std::string old_record = "02-15-1993\r\n", new_record = "03-01-1993\r\n";
  int saw_old = 0, saw_new = 0;
  for (int t = 0; t < trials(); ++t) {
    write_file("LSTMPTS.TXT", old_record);
    const pid_t child = write_in_child("03-01-1993", 1);
    ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(rng));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = read_file("LSTMPTS.TXT");
    ASSERT_TRUE(now == old_record || now == new_record) << "trial " << t << ": " << now;
    (now == old_record ? saw_old : saw_new)++;
    for (const auto& e : std::filesystem::directory_iterator("."))  // what a killed writer left
      if (e.path().filename() != "LSTMPTS.TXT") std::filesystem::remove(e.path());
  }
  RecordProperty("old", saw_old);
  RecordProperty("new", saw_new);
}

// Two runs writing at the same time: the record is always one whole record.
TEST(RecordCrash, TwoWritersAtOnceLeaveOneWholeRecord) {
  TempDir dir;
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  const pid_t a = write_in_child("AAAAAAAAAA", 100);
  const pid_t b = write_in_child("BBBBBBBBBB", 100);
  int running = 2;
  while (running > 0) {
    const std::string now = read_file("LSTMPTS.TXT");
    ASSERT_TRUE(now == "02-15-1993\r\n" || now == "AAAAAAAAAA\r\n" || now == "BBBBBBBBBB\r\n") << now;
    running = 0;
    for (pid_t p : {a, b})
      if (::waitpid(p, nullptr, WNOHANG) == 0) ++running;
  }
  const std::string last = read_file("LSTMPTS.TXT");
  EXPECT_TRUE(last == "AAAAAAAAAA\r\n" || last == "BBBBBBBBBB\r\n") << last;
  EXPECT_EQ(testing_support::entries(), 1);
}

// A gigabyte without a delimiter is read a block at a time, not held.
TEST(RecordReader, AHugeFieldIsReadWithoutHoldingIt) {
  TempDir dir;
  write_file("LSTMPTS.TXT", std::string(300, 'x'));
  std::filesystem::resize_file("LSTMPTS.TXT", 1LL << 30);  // then zeros, no delimiter
  EXPECT_EQ(field_of_existing(), "error 62");
  std::ofstream("LSTMPTS.TXT", std::ios::app) << "\r\n";
  EXPECT_EQ(field_of_existing(), std::string(255, 'x'));
}

}  // namespace
