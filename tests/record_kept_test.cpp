// SPDX-License-Identifier: MIT
// What keeps a date out of the record, and what must not: files that are
// no record are left byte for byte; a lock held elsewhere delays the read
// but never hides the record, and keeps the write out, said as such; the
// faults of network file systems, injected into the calls the files make
// (a lock conflict said as EACCES, a record removed on the server while a
// cached name still opens, a file system that exchanges no names, a read
// cut at an old length).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/record_support.hpp"
#include "tests/temp_dir.hpp"
#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/files/files.hpp>

namespace files = vantwin::platform::files;
using files::NotWritten;
using record_support::field_of_existing;
using record_support::LockHolder;
using record_support::read_record;
using record_support::write_record;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

ino_t inode_of(const char* name) {
  struct stat st {};
  ::stat(name, &st);
  return st.st_ino;
}

// The dialog's read, then its write of 03-01-1993: the write's error.
int read_then_write() {
  (void)read_record();
  const int error = write_record("03-01-1993");
  return error;
}

// ---------------------------------------------------------------------------
// Only a record is rewritten, by a new file or in place (hard-linked): the
// forms a record takes are, a file of more lines or with a NUL in its first
// line is left byte for byte (its first item still read), and the write
// says why.
TEST(RecordKept, OnlyARecordIsRewritten) {
  std::string many_lines = "02-15-1993\n";
  for (int n = 1; n < 30; ++n) many_lines += "line " + std::to_string(n) + ":x:" + std::to_string(n) + ":/:/bin/sh\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool record;
    bool linked = false;  // LSTMPTS.TXT a link to the file (a decoy of a system file)
  } cases[] = {
      {"the written form", "02-15-1993\r\n", true},
      {"with a Ctrl-Z", "02-15-1993\r\n\x1a", true},
      {"a line feed alone", "02-15-1993\n", true},
      {"no line end", "\"02-15-1993\"", true},
      {"empty lines and spaces after it", "02-15-1993\r\n\r\n  \r\n\n\x1a", true},
      {"a second field on the line", "02-15-1993, OLD\r\n", true},
      {"three lines", "02-15-1993\r\nNOTES\r\nMORE\r\n", false},
      {"a NUL before the line end", std::string("02-15-1993\0\r\n", 13), false},
      {"text after the Ctrl-Z", "02-15-1993\r\n\x1aMORE", false},
      {"a link to many lines", many_lines, false, true},
  };
  for (const bool in_place : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.name) + (in_place ? ", in place" : ", by a new file");
      TempDir dir;
      const char* file = c.linked ? "decoy" : "LSTMPTS.TXT";
      write_file(file, c.bytes);
      if (c.linked) std::filesystem::create_symlink("decoy", "LSTMPTS.TXT");
      if (in_place) std::filesystem::create_hard_link(file, "LINK");
      const ino_t before = inode_of(file);
      EXPECT_EQ(read_record().substr(0, 10), "02-15-1993") << what;
      const int error = write_record("03-01-1993");
      const NotWritten why = files::why_not_written();
      files::close_all();
      if (c.record) {
        EXPECT_EQ(error, 0) << what;
        EXPECT_EQ(read_file(file), "03-01-1993\r\n") << what;
      } else {
        EXPECT_EQ(error, 75) << what;
        EXPECT_EQ(why, NotWritten::not_a_record) << what;
        EXPECT_EQ(read_file(file), c.bytes) << what;
        EXPECT_EQ(inode_of(file), before) << what;
      }
      EXPECT_EQ(record_support::others({"LSTMPTS.TXT", "LINK", "decoy"}), "") << what << ": left behind";
    }
  }
}

// A file that becomes more than a record while the prompt waits (an editor
// appends to it in place) is left as it is by then.
TEST(RecordKept, LinesAddedUnderThePromptKeepItOut) {
  TempDir dir;
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  EXPECT_EQ(read_record(), "02-15-1993");
  std::ofstream("LSTMPTS.TXT", std::ios::app) << "NOTES\r\n";
  EXPECT_EQ(write_record("03-01-1993"), 75);
  EXPECT_EQ(files::why_not_written(), NotWritten::not_a_record);
  files::close_all();
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "02-15-1993\r\nNOTES\r\n");
}

// Another program holds the record's lock from before the read and
// through the write: the read waits its 2 seconds, then reads without the
// lock; the write waits its own, then gives up, said as "in use", the old
// record kept; by a new file or in place. A reader's lock (shared) keeps
// out only a write in place.
TEST(RecordKept, ALockHeldElsewhereDelaysButNeverHidesTheRecord) {
  struct Case {
    const char* name;
    int held;
    bool in_place;
    int write;
  } cases[] = {
      {"a writer's lock, by a new file", LOCK_EX, false, 75},
      {"a writer's lock, in place", LOCK_EX, true, 75},
      {"a reader's lock, by a new file", LOCK_SH, false, 0},
      {"a reader's lock, in place", LOCK_SH, true, 75},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    if (c.in_place) std::filesystem::create_hard_link("LSTMPTS.TXT", "LINK");
    const LockHolder holder(c.held);
    ASSERT_TRUE(holder.locked()) << c.name;
    auto start = Clock::now();
    EXPECT_EQ(read_record(), "02-15-1993") << c.name;
    const double read_took = seconds_since(start);
    start = Clock::now();
    const int error = write_record("03-01-1993");
    const double write_took = seconds_since(start);
    const NotWritten why = files::why_not_written();
    files::close_all();
    EXPECT_EQ(error, c.write) << c.name;
    if (c.held == LOCK_EX) {
      EXPECT_GE(read_took, 1.8) << c.name;
    }
    if (c.write != 0) {
      EXPECT_EQ(why, NotWritten::in_use) << c.name;
      EXPECT_GE(write_took, 1.8) << c.name;
      EXPECT_LE(write_took, 4.0) << c.name << " (a loaded machine's margin)";
    }
    EXPECT_EQ(read_file("LSTMPTS.TXT"), c.write == 0 ? "03-01-1993\r\n" : "02-15-1993\r\n") << c.name;
  }
}

// Why a write was refused otherwise: the record swapped for another file
// under the prompt, or made read-only.
TEST(RecordKept, TheWriteSaysWhy) {
  TempDir dir;
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  EXPECT_EQ(read_record(), "02-15-1993");
  write_file("OTHER", "01-01-1990\r\n");
  ASSERT_EQ(::rename("OTHER", "LSTMPTS.TXT"), 0);
  EXPECT_EQ(write_record("03-01-1993"), 75);
  EXPECT_EQ(files::why_not_written(), NotWritten::changed);
  files::close_all();
  if (::geteuid() != 0) {
    EXPECT_EQ(read_record(), "01-01-1990");
    ::chmod("LSTMPTS.TXT", 0444);
    EXPECT_EQ(write_record("03-01-1993"), 75);
    EXPECT_EQ(files::why_not_written(), NotWritten::read_only);
    files::close_all();
  }
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "01-01-1990\r\n");
}

// ---------------------------------------------------------------------------
// Network file systems, their answers injected.

// flock: EACCES for the first `refused_for` of the run, as cifs says a
// conflict; then the real one.
Clock::time_point refusing_until;
int flock_refusing(int fd, int operation) {
  if (Clock::now() < refusing_until) {
    errno = EACCES;
    return -1;
  }
  return files::system_io().flock(fd, operation);
}

// A conflict said as EACCES is waited for, as EWOULDBLOCK is: the read and
// the write in place go on once it is let go, within the wait, and give
// up (the read reading without the lock) only past it.
TEST(RecordOnANetwork, ALockConflictSaidAsEaccesIsWaitedFor) {
  struct Case {
    const char* name;
    std::chrono::milliseconds refused;
    int write;
  } cases[] = {
      {"let go after 0.3 s", std::chrono::milliseconds(300), 0},
      {"kept past the wait", std::chrono::milliseconds(5000), 75},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    std::filesystem::create_hard_link("LSTMPTS.TXT", "LINK");
    const files::ScopedIo scoped;
    files::io().flock = flock_refusing;
    refusing_until = Clock::now() + c.refused;
    EXPECT_EQ(read_record(), "02-15-1993") << c.name;
    refusing_until = Clock::now() + c.refused;
    const auto start = Clock::now();
    const int error = write_record("03-01-1993");
    const double took = seconds_since(start);
    EXPECT_EQ(error, c.write) << c.name;
    if (c.write == 0) {
      EXPECT_GE(took, 0.25) << c.name << ": not waited for";
    } else {
      EXPECT_EQ(files::why_not_written(), NotWritten::in_use) << c.name;
    }
    files::close_all();
    EXPECT_EQ(read_file("LSTMPTS.TXT"), c.write == 0 ? "03-01-1993\r\n" : "02-15-1993\r\n") << c.name;
  }
}

// The record removed from another machine: the server says so when asked
// for write access (ENOENT), though the name found it. It is made again,
// where it was.
TEST(RecordOnANetwork, ARecordRemovedOnTheServerIsMadeAgain) {
  TempDir dir;
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  EXPECT_EQ(read_record(), "02-15-1993");
  const files::ScopedIo scoped;
  // The other machine's removal lands between the name's lookup and the
  // question, as a cached name on NFS lets it.
  files::io().faccessat = [](int dir_fd, const char* path, int mode, int flags) {
    if (std::string(path) == "LSTMPTS.TXT" && ::access("LSTMPTS.TXT", F_OK) == 0 && !std::filesystem::exists("GONE")) {
      ::unlink("LSTMPTS.TXT");
      write_file("GONE", "");
      errno = ENOENT;
      return -1;
    }
    return files::system_io().faccessat(dir_fd, path, mode, flags);
  };
  EXPECT_EQ(write_record("03-01-1993"), 0);
  files::close_all();
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "03-01-1993\r\n");
}

// The same where the client answers the question for write access from
// its cache (NFSv4.2, cifs): the name and the access still say the record
// is there, and only the file's own open learns from the server that it is
// gone, as a stale handle (NFS) or as no such file (SMB); the name itself
// goes at once (NFS, the stale handle seen) or only once its cache time is
// over (cifs: a second). It is made again all the same.
Clock::time_point name_goes_at;
int open_says;
ino_t removed_file;
TEST(RecordOnANetwork, ARecordRemovedBehindACachedAnswerIsMadeAgain) {
  struct Case {
    int said;
    std::chrono::milliseconds name_kept;
  } cases[] = {{ESTALE, {}}, {ENOENT, {}}, {ENOENT, std::chrono::milliseconds(600)}};
  for (const Case& c : cases) {
    TempDir dir;
    write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    EXPECT_EQ(read_record(), "02-15-1993");
    const files::ScopedIo scoped;
    removed_file = inode_of("LSTMPTS.TXT");
    open_says = c.said;
    const auto start = Clock::now();
    name_goes_at = start + c.name_kept;
    files::io().openat = [](int dir_fd, const char* path, int flags, mode_t mode) {
      struct stat st {};
      const std::string_view proc = "/proc/self/fd/";
      if (std::string_view(path).starts_with(proc) && ::fstat(std::atoi(path + proc.size()), &st) == 0 &&
          st.st_ino == removed_file) {
        if (Clock::now() >= name_goes_at) ::unlink("LSTMPTS.TXT");
        errno = open_says;
        return -1;
      }
      return files::system_io().openat(dir_fd, path, flags, mode);
    };
    EXPECT_EQ(write_record("03-01-1993"), 0) << c.said;
    EXPECT_GE(seconds_since(start), 0.001 * static_cast<double>(c.name_kept.count())) << c.said;
    files::close_all();
    EXPECT_EQ(read_file("LSTMPTS.TXT"), "03-01-1993\r\n") << c.said;
  }
}

// On SMB a lock binds reads and writes: a read or write in place refused
// for another client's lock (EACCES, where the lock here did not keep that
// client out) has done nothing. The date is said to be kept out by a lock,
// and nothing is undone: an undo (the old length put back) would change
// the other client's record. Longer and shorter dates alike.
int truncations = 0;
TEST(RecordOnANetwork, AReadOrWriteRefusedForALockElsewhereChangesNothing) {
  struct Case {
    const char* date;
    bool read_refused;
  } cases[] = {{"3/1", false}, {"03-01-1993 MORNING", false}, {"3/1", true}};
  for (const Case& c : cases) {
    const char* date = c.date;
    TempDir dir;
    write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    std::filesystem::create_hard_link("LSTMPTS.TXT", "LINK");  // rewritten in place
    EXPECT_EQ(read_record(), "02-15-1993");
    const files::ScopedIo scoped;
    const auto refused = [](auto...) -> ssize_t {
      errno = EACCES;
      return -1;
    };
    if (c.read_refused) {
      files::io().pread = refused;
    } else {
      files::io().pwrite = refused;
    }
    files::io().ftruncate = [](int fd, off_t length) {
      ++truncations;
      return files::system_io().ftruncate(fd, length);
    };
    truncations = 0;
    EXPECT_EQ(write_record(date), 75) << date;
    EXPECT_EQ(files::why_not_written(), NotWritten::in_use) << date;
    EXPECT_EQ(truncations, 0) << date;
    files::close_all();
    EXPECT_EQ(read_file("LSTMPTS.TXT"), "02-15-1993\r\n") << date;
  }
}

// Calls that make a new file, and exchanges, counted.
int files_made = 0, exchanges = 0;
files::Io counting() {
  files::Io io = files::system_io();
  io.openat = [](int d, const char* p, int f, mode_t m) {
    if ((f & (O_CREAT | O_TMPFILE)) != 0) ++files_made;
    return files::system_io().openat(d, p, f, m);
  };
  io.renameat2 = [](int fd, const char* a, int td, const char* b, unsigned f) {
    ++exchanges;
    return files::system_io().renameat2(fd, a, td, b, f);
  };
  return io;
}

// On NFS and SMB (by the file system's magic) no new file is ever made:
// the record is rewritten in place at once. Each magic as a 64-bit system
// gives it, and SMB's as a 32-bit one does (f_type a signed int there).
TEST(RecordOnANetwork, NoNewFileWhereNamesAreNeverExchanged) {
  constexpr std::int64_t smb_on_32_bits = -11317950, smb3_on_32_bits = -28095166;
  static_assert(static_cast<std::uint32_t>(smb_on_32_bits) == 0xFF534D42u);
  static_assert(static_cast<std::uint32_t>(smb3_on_32_bits) == 0xFE534D42u);
  for (const std::int64_t magic :
       {std::int64_t{0x6969}, std::int64_t{0xFF534D42}, std::int64_t{0xFE534D42}, smb_on_32_bits, smb3_on_32_bits}) {
    TempDir dir;
    write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    const ino_t before = inode_of("LSTMPTS.TXT");
    EXPECT_EQ(read_record(), "02-15-1993");
    const files::ScopedIo scoped;
    files::io() = counting();
    static std::int64_t f_type;
    f_type = magic;
    files::io().fstatfs = [](int fd, struct statfs* about) {
      const int r = files::system_io().fstatfs(fd, about);
      about->f_type = static_cast<decltype(about->f_type)>(f_type);
      return r;
    };
    files_made = exchanges = 0;
    EXPECT_EQ(write_record("03-01-1993"), 0) << std::hex << magic;
    files::close_all();
    EXPECT_EQ(read_file("LSTMPTS.TXT"), "03-01-1993\r\n") << std::hex << magic;
    EXPECT_EQ(inode_of("LSTMPTS.TXT"), before) << std::hex << magic;
    EXPECT_EQ(files_made, 0) << std::hex << magic;
    EXPECT_EQ(exchanges, 0) << std::hex << magic;
  }
}

// Elsewhere the first exchange refused as one the file system has none of
// (EINVAL) teaches it: the date goes in place then, and every later write
// on that file system goes there at once. (In a child: what it learns is
// the process's.)
TEST(RecordOnANetwork, AFileSystemThatRefusedAnExchangeIsWrittenInPlaceAtOnce) {
  TempDir dir;
  const int status = record_support::status_as(record_support::root, [] {
    write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    const ino_t before = inode_of("LSTMPTS.TXT");
    const files::ScopedIo scoped;
    files::io() = counting();
    files::io().renameat2 = [](int, const char*, int, const char*, unsigned) {
      ++exchanges;
      errno = EINVAL;
      return -1;
    };
    if (read_then_write() != 0 || read_file("LSTMPTS.TXT") != "03-01-1993\r\n") return 1;
    if (exchanges != 1 || inode_of("LSTMPTS.TXT") != before) return 2;
    files_made = exchanges = 0;
    files::close_all();
    (void)read_record();
    if (write_record("3/1") != 0 || read_file("LSTMPTS.TXT") != "3/1\r\n") return 3;
    if (files_made != 0 || exchanges != 0) return 4;
    files::close_all();
    return record_support::others({"LSTMPTS.TXT"}).empty() ? 0 : 5;
  });
  EXPECT_EQ(record_support::ending(status), "exit 0")
      << "1: first write, 2: not in place after the refusal, 3: second write, 4: a new file again, 5: left behind";
}

// A locked read that ends short of the file's size (NFS: the new record cut
// at the old one's length, from pages still cached) is read again.
int short_reads = 0;
TEST(RecordOnANetwork, AReadCutShortOfTheSizeIsReadAgain) {
  TempDir dir;
  write_file("LSTMPTS.TXT", "11-11-2026\r\n");
  const files::ScopedIo scoped;
  files::io().read = [](int fd, void* buffer, size_t size) -> ssize_t {
    // The first pass: 7 bytes, then the end.
    static off_t given = 0;
    if (short_reads < 2) {
      ++short_reads;
      if (given == 0) {
        given = 7;
        return files::system_io().read(fd, buffer, 7);
      }
      given = 0;
      return 0;
    }
    return files::system_io().read(fd, buffer, size);
  };
  EXPECT_EQ(field_of_existing(), "11-11-2026");
  EXPECT_EQ(short_reads, 2);
}

}  // namespace
