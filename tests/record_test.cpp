// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/privileges.hpp"
#include "tests/record_support.hpp"
#include "tests/temp_dir.hpp"
#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/files/files.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/signals.hpp>

namespace files = vantwin::platform::files;
using record_support::field_of_existing;
using record_support::write_record;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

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

// A machine made current has channels of its own, and the one before finds
// its own again, still open, where it left them.
TEST(RecordReader, EachMachineHasItsOwnChannels) {
  TempDir dir;
  write_file("A.TXT", "first,second\r\n");
  write_file("B.TXT", "other\r\n");
  files::open_for_reading(1, "A.TXT");
  EXPECT_EQ(files::read_field(1), "first");
  {
    vantwin::platform::Machine another;
    vantwin::platform::CurrentMachine current(another);
    EXPECT_THROW(files::read_field(1), vantwin::platform::Error);  // not open on this machine
    files::open_for_reading(1, "B.TXT");
    EXPECT_EQ(files::read_field(1), "other");
  }
  EXPECT_EQ(files::read_field(1), "second");
  files::close_all();
}

TEST(RecordReader, FilesThatCannotBeRead) {
  TempDir dir;
  auto open_error = [] {
    try {
      files::open_for_reading(1, "LSTMPTS.TXT");
      files::close(1);
      return 0;
    } catch (const vantwin::platform::Error& e) {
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
  void TearDown() override { files::close_all(); }
  TempDir dir;
};

// Whether an open makes a new file.
bool creates(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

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
// no new file behind; where a step fails only because the record's identity
// cannot be given to a new file (or the directory takes none, the exchange
// is refused, or the disk has no room for a new file), the record is
// rewritten in place instead, keeping it. Hard-linked, it is always
// rewritten in place, and each step of that failing leaves the old record
// exactly too. Each step is tried with a date longer than the old record
// (the file grows) and one shorter (it is cut).
TEST_F(RecordWriter, AFailureAtAnyStepKeepsTheOldRecord) {
  static int calls = 0;
  // Where the write goes: by a new file renamed over the record; by one that
  // is refused, so in place after all (only where the superuser has to give
  // it the group, for `falls_back_for_root`); in place from the start
  // (hard-linked).
  enum Path { renamed, falls_back, falls_back_for_root, in_place };
  // clang-format off
  struct Step {
    const char* name;
    Path path;
    void (*inject)(files::Io&);
    int longer, shorter;  // the error number for each date; 0: written all the same
  } steps[] = {
      {"create: disk full, so in place", falls_back,
       [](files::Io& io) {
         io.openat = [](int at, const char* path, int flags, mode_t mode) {
           if (!creates(flags)) return ::openat(at, path, flags, mode);
           errno = ENOSPC;
           return -1;
         };
       }, 0, 0},
      {"create: directory refused", falls_back,
       [](files::Io& io) {
         io.openat = [](int at, const char* path, int flags, mode_t mode) {
           if (!creates(flags)) return ::openat(at, path, flags, mode);
           errno = EACCES;
           return -1;
         };
       }, 0, 0},
      {"no unnamed files on this file system", renamed,
       [](files::Io& io) {
         io.openat = [](int at, const char* path, int flags, mode_t mode) {
           if ((flags & O_TMPFILE) != O_TMPFILE) return ::openat(at, path, flags, mode);
           errno = EOPNOTSUPP;
           return -1;
         };
       }, 0, 0},
      {"no unnamed files, and the exchange refused", falls_back,
       [](files::Io& io) {
         io.openat = [](int at, const char* path, int flags, mode_t mode) {
           if ((flags & O_TMPFILE) != O_TMPFILE) return ::openat(at, path, flags, mode);
           errno = EOPNOTSUPP;
           return -1;
         };
         io.renameat2 = [](int, const char*, int, const char*, unsigned) { errno = EBUSY; return -1; };
       }, 0, 0},
      {"write: disk full, so in place", falls_back,
       [](files::Io& io) { io.write = [](int, const void*, size_t) -> ssize_t { errno = EDQUOT; return -1; }; }, 0, 0},
      {"write: an I/O error", renamed, [](files::Io& io) { io.write = [](int, const void*, size_t) -> ssize_t { errno = EIO; return -1; }; }, 75, 75},
      {"short write then full, so in place", falls_back,
       [](files::Io& io) {
         io.write = [](int fd, const void* b, size_t n) -> ssize_t {
           if (calls++ == 0) return ::write(fd, b, n / 2);
           errno = ENOSPC;
           return -1;
         };
       }, 0, 0},
      {"disk full for a new file and in place", falls_back,
       [](files::Io& io) {
         io.write = [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; };
         io.pwrite = [](int, const void*, size_t, off_t) -> ssize_t { errno = ENOSPC; return -1; };
       }, 61, 61},
      {"flush", renamed, [](files::Io& io) { io.fsync = [](int) { errno = EIO; return -1; }; }, 75, 75},
      {"group not ours to give", falls_back_for_root, [](files::Io& io) { io.fchown = [](int, uid_t, gid_t) { errno = EPERM; return -1; }; }, 0, 0},
      {"mode and ACL not ours to give", falls_back,
       [](files::Io& io) { io.perm_copy_fd = [](const char*, int, const char*, int, error_context*) { errno = EPERM; return -1; }; }, 0, 0},
      {"attributes not ours to give", falls_back,
       [](files::Io& io) {
         io.attr_copy_fd = [](const char*, int, const char*, int, int (*)(const char*, error_context*), error_context*) {
           errno = ENOTSUP;
           return -1;
         };
       }, 0, 0},
      {"attributes: the disk full, so in place", falls_back,
       [](files::Io& io) {
         io.attr_copy_fd = [](const char*, int, const char*, int, int (*)(const char*, error_context*), error_context*) {
           errno = ENOSPC;
           return -1;
         };
       }, 0, 0},
      {"close", renamed, [](files::Io& io) { io.close = [](int fd) { ::close(fd); errno = EIO; return -1; }; }, 75, 75},
      {"exchange", renamed, [](files::Io& io) { io.renameat2 = [](int, const char*, int, const char*, unsigned) { errno = EACCES; return -1; }; }, 75, 75},
      {"exchange refused: append-only", falls_back,
       [](files::Io& io) { io.renameat2 = [](int, const char*, int, const char*, unsigned) { errno = EPERM; return -1; }; }, 0, 0},
      {"exchange refused: mounted over", falls_back,
       [](files::Io& io) { io.renameat2 = [](int, const char*, int, const char*, unsigned) { errno = EBUSY; return -1; }; }, 0, 0},
      {"exchange refused: another file system", falls_back,
       [](files::Io& io) { io.renameat2 = [](int, const char*, int, const char*, unsigned) { errno = EXDEV; return -1; }; }, 0, 0},
      {"exchange unknown to the file system (sshfs, NFS)", falls_back,
       [](files::Io& io) { io.renameat2 = [](int, const char*, int, const char*, unsigned) { errno = EINVAL; return -1; }; }, 0, 0},
      {"exchange unknown to the kernel", falls_back,
       [](files::Io& io) { io.renameat2 = [](int, const char*, int, const char*, unsigned) { errno = ENOSYS; return -1; }; }, 0, 0},
      {"in place: open", in_place,
       [](files::Io& io) {
         io.openat = [](int at, const char* path, int flags, mode_t mode) {
           if ((flags & O_ACCMODE) != O_RDWR || creates(flags)) return ::openat(at, path, flags, mode);
           errno = EACCES;
           return -1;
         };
       }, 75, 75},
      {"in place: disk full", in_place,
       [](files::Io& io) { io.pwrite = [](int, const void*, size_t, off_t) -> ssize_t { errno = ENOSPC; return -1; }; }, 61, 61},
      {"in place: the write after making room", in_place,
       [](files::Io& io) {
         io.pwrite = [](int fd, const void* b, size_t n, off_t at) -> ssize_t {
           if (calls++ == 0) return ::pwrite(fd, b, n, at);
           errno = EIO;
           return -1;
         };
       }, 75, 0},
      {"in place: cutting", in_place, [](files::Io& io) { io.ftruncate = [](int, off_t) { errno = EIO; return -1; }; }, 0, 75},
      {"in place: flush", in_place, [](files::Io& io) { io.fsync = [](int) { errno = EIO; return -1; }; }, 75, 75},
  };
  // clang-format on
  const std::string old_record = "02-15-1993, OLD\r\n";
  // The superuser's writer gives a new file the record's group; others fall back.
  const bool superuser = testing_support::can_act_for_others();
  for (const Step& step : steps) {
    for (const bool longer : {true, false}) {
      const std::string date = longer ? "03-01-1993 AND SOME MORE" : "3/1";
      const int expected = longer ? step.longer : step.shorter;
      const std::string what = std::string(step.name) + (longer ? ", longer" : ", shorter");
      calls = 0;
      write_file("LSTMPTS.TXT", old_record);
      ::chmod("LSTMPTS.TXT", 0644);
      // An identity a new file has to be given: another group, an attribute.
      if (superuser) {
        ASSERT_EQ(::chown("LSTMPTS.TXT", 0, 4242), 0);
      }
      ::setxattr("LSTMPTS.TXT", "user.vantrello", "kept", 4, 0);
      if (step.path == in_place) {
        ASSERT_EQ(::link("LSTMPTS.TXT", "LINK"), 0);
      }
      struct stat before {};
      ::stat("LSTMPTS.TXT", &before);
      int error;
      {
        files::ScopedIo injected;
        step.inject(files::io());
        error = write_record(date);
      }
      EXPECT_EQ(error, expected) << what;
      EXPECT_EQ(read_file("LSTMPTS.TXT"), expected == 0 ? date + "\r\n" : old_record) << what;
      struct stat st {};
      ::stat("LSTMPTS.TXT", &st);
      EXPECT_EQ(st.st_mode & 07777, 0644u) << what;
      if (superuser) {
        EXPECT_EQ(st.st_gid, 4242u) << what;
      }
      if (step.path == falls_back || step.path == in_place || (step.path == falls_back_for_root && superuser)) {
        EXPECT_EQ(st.st_ino, before.st_ino) << what << ": not written in place";
      }
      if (step.path == in_place) {
        EXPECT_EQ(read_file("LINK"), read_file("LSTMPTS.TXT")) << what;
      }
      EXPECT_EQ(testing_support::entries(), step.path == in_place ? 2 : 1) << what;
      std::filesystem::remove("LINK");
    }
  }
}

// The record as another user of this machine writes it: a child process
// that has given up the superuser's rights for `uid`, `gid` and `groups`.
// The write's error number, or 0; -1 when the child did not get that far.
int write_record_as(uid_t uid, gid_t gid, std::vector<gid_t> groups, const std::string& date) {
  const int status = record_support::status_as({uid, gid, std::move(groups)}, [&date] { return write_record(date); });
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

struct Identity {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  ino_t ino;
  nlink_t links;
};

Identity identity_of(const char* name) {
  struct stat st {};
  EXPECT_EQ(::stat(name, &st), 0) << name;
  return {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_ino, st.st_nlink};
}

std::string attribute(const char* name, const char* attribute_name) {
  std::string value(256, '\0');
  const ssize_t n = ::getxattr(name, attribute_name, value.data(), value.size());
  return n < 0 ? "(none)" : value.substr(0, static_cast<std::size_t>(n));
}

// An access control list as the kernel keeps it: user::rw-, user:4245:r--,
// group::r--, mask::r--, other::---.
std::string acl_reading_for_4245() {
  std::string acl;
  auto put = [&acl](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>(value >> (8 * i));
  };
  put(2, 4);  // the format's version
  const std::uint32_t none = 0xFFFFFFFF;
  const std::uint32_t entries[][3] = {
      {0x01, 6, none}, {0x02, 4, 4245}, {0x04, 4, none}, {0x10, 4, none}, {0x20, 0, none}};
  for (const auto& e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(e[2], 4);
  }
  return acl;
}

class RecordIdentity : public RecordWriter {
 protected:
  void SetUp() override {
    if (!testing_support::can_act_for_others())
      GTEST_SKIP() << "needs the superuser's right to set up other users' files and drop to them";
  }
};

// Run by the superuser, a record that another user owns (shared with a
// group, with an ACL and an attribute of its own) stays that user's.
TEST_F(RecordIdentity, TheSuperuserKeepsAnotherUsersRecordAsItWas) {
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  ASSERT_EQ(::chown("LSTMPTS.TXT", 4244, 4242), 0);
  const std::string acl = acl_reading_for_4245();
  if (::setxattr("LSTMPTS.TXT", "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs on this file system";
  ASSERT_EQ(::setxattr("LSTMPTS.TXT", "user.vantrello", "kept", 4, 0), 0);
  const Identity before = identity_of("LSTMPTS.TXT");
  EXPECT_EQ(write_record("03-01-1993"), 0);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "03-01-1993\r\n");
  const Identity after = identity_of("LSTMPTS.TXT");
  EXPECT_EQ(after.uid, 4244u);
  EXPECT_EQ(after.gid, 4242u);
  EXPECT_EQ(after.mode, before.mode);
  EXPECT_EQ(attribute("LSTMPTS.TXT", "system.posix_acl_access"), acl);
  EXPECT_EQ(attribute("LSTMPTS.TXT", "user.vantrello"), "kept");
  EXPECT_EQ(testing_support::entries(), 1);
}

// A second member of the record's group, in the group's directory, writes
// the record: it stays the first member's, in the group, 0664.
TEST_F(RecordIdentity, AGroupMemberKeepsTheOwnersRecord) {
  ASSERT_EQ(::chown(".", 0, 4242), 0);
  ASSERT_EQ(::chmod(".", 02775), 0);
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  ASSERT_EQ(::chown("LSTMPTS.TXT", 4244, 4242), 0);
  ASSERT_EQ(::chmod("LSTMPTS.TXT", 0664), 0);
  EXPECT_EQ(write_record_as(4243, 4243, {4242}, "03-01-1993"), 0);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "03-01-1993\r\n");
  const Identity after = identity_of("LSTMPTS.TXT");
  EXPECT_EQ(after.uid, 4244u);
  EXPECT_EQ(after.gid, 4242u);
  EXPECT_EQ(after.mode, 0664u);
  EXPECT_EQ(testing_support::entries(), 1);
}

// Its owner writes a record shared with a group: the group stays.
TEST_F(RecordIdentity, TheOwnerKeepsTheSharedGroup) {
  ASSERT_EQ(::chown(".", 0, 4242), 0);
  ASSERT_EQ(::chmod(".", 02775), 0);
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  ASSERT_EQ(::chown("LSTMPTS.TXT", 4243, 4242), 0);
  ASSERT_EQ(::chmod("LSTMPTS.TXT", 0640), 0);
  EXPECT_EQ(write_record_as(4243, 4243, {4242}, "03-01-1993"), 0);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "03-01-1993\r\n");
  const Identity after = identity_of("LSTMPTS.TXT");
  EXPECT_EQ(after.uid, 4243u);
  EXPECT_EQ(after.gid, 4242u);
  EXPECT_EQ(after.mode, 0640u);
  EXPECT_EQ(testing_support::entries(), 1);
}

// A record the user may write, in a directory the user may not: updated
// in place, as the original did.
TEST_F(RecordIdentity, AWritableRecordInADirectoryThatIsNotIsUpdated) {
  ASSERT_EQ(::chmod(".", 0755), 0);
  write_file("LSTMPTS.TXT", "02-15-1993 AND MORE\r\n");
  ASSERT_EQ(::chown("LSTMPTS.TXT", 4243, 4243), 0);
  EXPECT_EQ(write_record_as(4243, 4243, {}, "3/1"), 0);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "3/1\r\n");
  EXPECT_EQ(identity_of("LSTMPTS.TXT").uid, 4243u);
  // And one it may not write is refused, the old one kept.
  ASSERT_EQ(::chown("LSTMPTS.TXT", 4244, 4244), 0);
  EXPECT_EQ(write_record_as(4243, 4243, {}, "12/31/92"), 75);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "3/1\r\n");
  // Nor does a missing one come into a directory the user may not write.
  std::filesystem::remove("LSTMPTS.TXT");
  EXPECT_EQ(write_record_as(4243, 4243, {}, "12/31/92"), 75);
  EXPECT_EQ(testing_support::entries(), 0);
}

// A record that is missing is made, whole at once, in the mode the umask
// leaves: from a file without a name, or, where the file system has none,
// under its own name from the start.
TEST_F(RecordWriter, AMissingRecordIsMadeWhole) {
  for (const bool unnamed : {true, false}) {
    std::filesystem::remove("LSTMPTS.TXT");
    const mode_t mask = ::umask(027);
    int error;
    {
      files::ScopedIo injected;
      if (!unnamed)
        files::io().openat = [](int at, const char* path, int flags, mode_t mode) {
          if ((flags & O_TMPFILE) != O_TMPFILE) return ::openat(at, path, flags, mode);
          errno = EOPNOTSUPP;
          return -1;
        };
      error = write_record("03-01-1993");
    }
    ::umask(mask);
    EXPECT_EQ(error, 0) << unnamed;
    EXPECT_EQ(read_file("LSTMPTS.TXT"), "03-01-1993\r\n") << unnamed;
    EXPECT_EQ(identity_of("LSTMPTS.TXT").mode, 0640u) << unnamed;
    EXPECT_EQ(testing_support::entries(), 1) << unnamed;
  }
}

// Through a symbolic link the file it names is written, and the link stays;
// a link to a file not there yet makes it.
TEST_F(RecordWriter, ALinkedRecordIsWrittenWhereItLies) {
  std::filesystem::create_directory("store");
  write_file("store/REC", "02-15-1993\r\n");
  std::filesystem::create_symlink("store/REC", "LSTMPTS.TXT");
  EXPECT_EQ(write_record("03-01-1993"), 0);
  EXPECT_TRUE(std::filesystem::is_symlink("LSTMPTS.TXT"));
  EXPECT_EQ(read_file("store/REC"), "03-01-1993\r\n");
  std::filesystem::remove("LSTMPTS.TXT");
  std::filesystem::create_symlink(std::filesystem::absolute("store/REC"), "LSTMPTS.TXT");
  EXPECT_EQ(write_record("12/31/92"), 0);
  EXPECT_TRUE(std::filesystem::is_symlink("LSTMPTS.TXT"));
  EXPECT_EQ(read_file("store/REC"), "12/31/92\r\n");
  std::filesystem::remove("LSTMPTS.TXT");
  std::filesystem::create_symlink("store/NEW", "LSTMPTS.TXT");
  EXPECT_EQ(write_record("3/1"), 0);
  EXPECT_EQ(read_file("store/NEW"), "3/1\r\n");
  EXPECT_EQ(testing_support::entries(), 2);  // the link and the store
  std::size_t in_store = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("store")) ++in_store;
  EXPECT_EQ(in_store, 2u);
}

// A record with a second name stays one file under both.
TEST_F(RecordWriter, AHardLinkedRecordStaysOneFile) {
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  ASSERT_EQ(::link("LSTMPTS.TXT", "ALSO.TXT"), 0);
  const Identity before = identity_of("LSTMPTS.TXT");
  EXPECT_EQ(write_record("03-01-1993 AND MORE"), 0);
  EXPECT_EQ(read_file("ALSO.TXT"), "03-01-1993 AND MORE\r\n");
  EXPECT_EQ(write_record("3/1"), 0);
  EXPECT_EQ(read_file("ALSO.TXT"), "3/1\r\n");
  EXPECT_EQ(identity_of("LSTMPTS.TXT").ino, before.ino);
  EXPECT_EQ(identity_of("LSTMPTS.TXT").links, 2u);
}

// Past the file size limit (ulimit -f 0) the write fails as a full disk
// does, instead of ending the program, and nothing is left behind: by a new
// file, and in place (hard-linked), where SIGXFSZ comes while signals are
// held.
TEST_F(RecordWriter, TheFileSizeLimitFailsTheWrite) {
  for (const bool in_place : {false, true}) {
    write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    if (in_place) std::filesystem::create_hard_link("LSTMPTS.TXT", "LINK");
    const int status = record_support::status_as(record_support::root, [] {
      const rlimit none{0, 0};
      ::setrlimit(RLIMIT_FSIZE, &none);
      return write_record("03-01-1993");
    });
    EXPECT_EQ(record_support::ending(status), "exit 61") << (in_place ? "in place" : "by a new file");
    EXPECT_EQ(read_file("LSTMPTS.TXT"), "02-15-1993\r\n");
    EXPECT_EQ(testing_support::entries(), in_place ? 2 : 1);
    std::filesystem::remove("LINK");
  }
}

// Names as DOS finds them: exactly, else the one that matches ignoring
// case, read and written under its own name; two such are as none.
TEST_F(RecordWriter, NamesAsDosFindsThem) {
  write_file("lstmpts.txt", "02-15-1993\r\n");
  EXPECT_EQ(field_of_existing(), "02-15-1993");
  EXPECT_EQ(write_record("03-01-1993"), 0);
  EXPECT_EQ(read_file("lstmpts.txt"), "03-01-1993\r\n");
  EXPECT_EQ(testing_support::entries(), 1);
  write_file("LstMpts.Txt", "01-01-1990\r\n");
  EXPECT_EQ(field_of_existing(), "error 53");
  EXPECT_EQ(files::dos_name("LSTMPTS.TXT"), "LSTMPTS.TXT");
  write_file("LSTMPTS.TXT", "12/31/92\r\n");
  EXPECT_EQ(field_of_existing(), "12/31/92");  // the exact name first
}

// The write goes to the file that was read, and to no other put under its
// name since; its own write keeps the tie (the new file is the record now),
// and the reset ends it.
TEST_F(RecordWriter, TheRecordWrittenIsTheRecordRead) {
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  EXPECT_EQ(record_support::read_record(), "02-15-1993");
  write_file("OTHER", "01-01-1990\r\n");
  ASSERT_EQ(::rename("OTHER", "LSTMPTS.TXT"), 0);
  EXPECT_EQ(write_record("03-01-1993"), 75);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "01-01-1990\r\n");
  files::close_all();

  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  EXPECT_EQ(record_support::read_record(), "02-15-1993");
  EXPECT_EQ(write_record("03-01-1993"), 0);
  EXPECT_EQ(write_record("3/1"), 0);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "3/1\r\n");
  files::close_all();
  write_file("OTHER", "01-01-1990\r\n");
  ASSERT_EQ(::rename("OTHER", "LSTMPTS.TXT"), 0);
  EXPECT_EQ(write_record("12/31/92"), 0);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "12/31/92\r\n");
  EXPECT_EQ(testing_support::entries(), 1);
}

// Each name keeps the file read under it: reading another file between the
// read and the write does not loosen the tie.
TEST_F(RecordWriter, ReadingAnotherFileKeepsTheTie) {
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  write_file("OTHER.TXT", "x\r\n");
  EXPECT_EQ(record_support::read_record(), "02-15-1993");
  files::open_for_reading(1, "OTHER.TXT");
  EXPECT_EQ(files::read_field(1), "x");
  files::close(1);
  write_file("SWAPPED", "01-01-1990\r\n");
  ASSERT_EQ(::rename("SWAPPED", "LSTMPTS.TXT"), 0);
  EXPECT_EQ(write_record("03-01-1993"), 75);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "01-01-1990\r\n");
  files::close_all();
}

// The attributes a new file is given are those /etc/xattr.conf lets pass:
// one it says to skip stays behind, the others come along. The file that
// says so is a decoy of the test's own, mounted over /etc/xattr.conf in a
// mount namespace of a child's own; the host's is never read. libattr reads
// the file once per process, so the child runs this test afresh (exec).
constexpr const char* decoy_mounted = "VANT_TEST_DECOY_XATTR_CONF";

// This test binary run afresh (exec) with `filter`. Under an emulator it is
// started through the emulator, as the kernel cannot start it, and there
// /proc/self/exe is the emulator's own binary; the emulator gives the path
// it was started by (ctest gives an absolute one) when the link is read.
[[noreturn]] void run_self_afresh(const char* filter) {
  std::vector<std::string> words;
  std::istringstream emulator(TEST_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
  if (words.empty()) {
    const char* argv[] = {"record_test", filter, nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(argv));
    std::_Exit(127);
  }
  std::string self(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0) std::_Exit(127);
  self.resize(static_cast<std::size_t>(n));
  words.push_back(self);
  words.emplace_back(filter);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  std::_Exit(127);
}

TEST_F(RecordWriter, AttributesPassAsXattrConfSays) {
  if (std::getenv(decoy_mounted) != nullptr) {
    write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    ASSERT_EQ(::setxattr("LSTMPTS.TXT", "user.vantrello", "kept", 4, 0), 0);
    ASSERT_EQ(::setxattr("LSTMPTS.TXT", "user.vantdecoy.index", "stale", 5, 0), 0);
    const ino_t before = identity_of("LSTMPTS.TXT").ino;
    EXPECT_EQ(write_record("03-01-1993"), 0);
    ASSERT_NE(identity_of("LSTMPTS.TXT").ino, before) << "not by a new file";
    EXPECT_EQ(attribute("LSTMPTS.TXT", "user.vantrello"), "kept");
    EXPECT_EQ(attribute("LSTMPTS.TXT", "user.vantdecoy.index"), "(none)");
    return;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser for a mount namespace with a decoy /etc/xattr.conf";
  if (::access("/etc/xattr.conf", F_OK) != 0) GTEST_SKIP() << "no /etc/xattr.conf here to mount a decoy over";
  write_file("LSTMPTS.TXT", "");
  if (::setxattr("LSTMPTS.TXT", "user.vantrello", "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  write_file("xattr.conf", "user.vantdecoy.*  skip\n");
  const std::string decoy = std::filesystem::absolute("xattr.conf").string();
  constexpr int no_namespace = 77;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(decoy.c_str(), "/etc/xattr.conf", nullptr, MS_BIND, nullptr) != 0)
      std::_Exit(no_namespace);
    ::setenv(decoy_mounted, "1", 1);
    run_self_afresh("--gtest_filter=RecordWriter.AttributesPassAsXattrConfSays");
  }
  const int status = record_support::wait_for(child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == no_namespace) GTEST_SKIP() << "no mount namespace of its own here";
  EXPECT_EQ(record_support::ending(status), "exit 0") << "the run with the decoy failed (above)";
}

TEST_F(RecordWriter, AResetAbandonsAWriteInProgress) {
  write_file("LSTMPTS.TXT", "02-15-1993\r\n");
  files::open_for_writing(1, "LSTMPTS.TXT");
  files::write(1, "03-01");
  files::close_all();
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "02-15-1993\r\n");
  EXPECT_EQ(testing_support::entries(), 1);
}

// A line of the process's status in KiB (VmRSS, VmHWM), or -1.
long status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stol(line.substr(field.size() + 1));
  return -1;
}

// How far the resident set's peak rose, while `read` ran, above where it
// stood before, in KiB (the peak reset first, by clear_refs), or -1 where
// the system cannot tell.
template <class Read>
long peak_rise_kib(Read read) {
  const long before = status_kib("VmRSS");
  if (before < 0 || !(std::ofstream("/proc/self/clear_refs") << "5" << std::flush)) return -1;
  read();
  const long peak = status_kib("VmHWM");
  return peak < 0 ? -1 : peak - before;
}

// A field that never ends, in a file of 4 MiB: read a block at a time, so
// that the peak rises by far less than the file (a reader that held the
// field, or the file, would raise it by the whole of it).
TEST(RecordReader, AHugeFieldIsReadWithoutHoldingIt) {
  TempDir dir;
  constexpr long file_kib = 4096;
  // The reader's first runs, each way, apart from the measure.
  write_file("LSTMPTS.TXT", std::string(300, 'x'));
  EXPECT_EQ(field_of_existing(), "error 62");
  std::ofstream("LSTMPTS.TXT", std::ios::app) << "\r\n";
  EXPECT_EQ(field_of_existing(), std::string(255, 'x'));
  write_file("LSTMPTS.TXT", std::string(300, 'x'));
  std::filesystem::resize_file("LSTMPTS.TXT", file_kib * 1024);  // then zeros, no delimiter
  std::string field;
  const long rise = peak_rise_kib([&field] { field = field_of_existing(); });
  EXPECT_EQ(field, "error 62");
  std::ofstream("LSTMPTS.TXT", std::ios::app) << "\r\n";
  const long rise_ended = peak_rise_kib([&field] { field = field_of_existing(); });
  EXPECT_EQ(field, std::string(255, 'x'));
  if (rise < 0 || rise_ended < 0) GTEST_SKIP() << "no peak of the resident set to read (/proc/self/clear_refs)";
  EXPECT_LT(rise, file_kib / 4);
  EXPECT_LT(rise_ended, file_kib / 4);
}

}  // namespace
