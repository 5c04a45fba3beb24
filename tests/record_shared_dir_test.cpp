// SPDX-License-Identifier: MIT
// The record in a directory that others write too: names swapped behind
// the dialog's back, other users' links, a directory that keeps its names
// (chattr +a, +i), a record mounted over its name, a lock another holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/privileges.hpp"
#include "tests/record_support.hpp"
#include "tests/temp_dir.hpp"
#include <vantwin/platform/files/files.hpp>

namespace files = vantwin::platform::files;
using record_support::Channel;
using record_support::ending;
using record_support::LockHolder;
using record_support::read_record;
using record_support::User;
using record_support::wait_for;
using record_support::write_record;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

constexpr uid_t me = 4243, someone = 4244, directory_owner = 4245;
constexpr gid_t team = 4242;
const User the_user{me, me, {team}};

bool superuser() { return ::geteuid() == 0; }

// A file made by the superuser for `owner`, in the team's group.
void put(const char* name, const std::string& bytes, uid_t owner, mode_t mode) {
  write_file(name, bytes);
  EXPECT_EQ(::chown(name, owner, team), 0) << name;
  EXPECT_EQ(::chmod(name, mode), 0) << name;
}

void put_link(const char* name, const char* to, uid_t owner) {
  EXPECT_EQ(::symlink(to, name), 0) << name;
  EXPECT_EQ(::lchown(name, owner, team), 0) << name;
}

void put_directory(const char* name, uid_t owner, mode_t mode) {
  EXPECT_EQ(::mkdir(name, 0700), 0) << name;
  EXPECT_EQ(::chown(name, owner, team), 0) << name;
  EXPECT_EQ(::chmod(name, mode), 0) << name;
}

// What the dialog's file steps gave: the field shown, the write's error.
struct Steps {
  std::string read;
  int write;
};

// The dialog's file steps in a child process as `who`: the record read,
// then, once `between` has run here, the new date written.
template <class Between>
Steps dialog_as(const User& who, Between between) {
  Channel talk;
  const pid_t child = ::fork();
  if (child == 0) {
    talk.be_child();
    if (!record_support::become(who)) std::_Exit(255);
    talk.send(read_record());
    (void)talk.receive();
    std::_Exit(write_record("03-01-1993"));
  }
  talk.be_parent();
  Steps run{talk.receive().value_or("(nothing read)"), -1};
  between();
  talk.send("write");
  const int status = wait_for(child);
  run.write = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Any hidden name below the current directory: what a write left.
std::string hidden_names() {
  std::string found;
  for (const auto& e : std::filesystem::recursive_directory_iterator("."))
    if (e.path().filename().string().front() == '.') found += e.path().string() + " ";
  return found;
}

constexpr const char* old_record = "02-15-1993\r\n";
constexpr const char* new_record = "03-01-1993\r\n";
constexpr const char* private_bytes = "PRIVATE\r\n";

// The record swapped, after the dialog has read it, by someone who may
// write the directory, and links of other users: the write goes only to the
// file that was read, and only through a link the kernel's protected
// symlinks rule would follow (in a sticky world-writable directory, the
// user's own or the directory owner's). Each directory holds the user's
// private file own/PRIVATE, a store/ for the team, and `real/`.
TEST(RecordInASharedDirectory, TheFileWrittenIsTheFileRead) {
  if (!testing_support::can_act_for_others())
    GTEST_SKIP() << "needs the superuser's right to make other users' files and become the user";
  struct Case {
    const char* name;
    mode_t dir_mode;
    uid_t dir_owner;
    void (*before)();  // the record as the dialog finds it
    void (*swap)();    // done behind its back once it has read it
    const User& who;
    std::string read;                                        // the field shown, or "error N"
    int write;                                               // the write's error number
    std::vector<std::pair<const char*, const char*>> after;  // files by their own names
  };
  auto record = [] { put("LSTMPTS.TXT", old_record, me, 0664); };
  auto nothing = [] {};
  const Case cases[] = {
      {"group directory: swapped for someone's link to the user's file",
       02775,
       0,
       record,
       [] {
         ::unlink("LSTMPTS.TXT");
         put_link("LSTMPTS.TXT", "own/PRIVATE", someone);
       },
       the_user,
       "02-15-1993",
       75,
       {{"own/PRIVATE", private_bytes}}},
      {"group directory: the same with the superuser as the user",
       02775,
       0,
       record,
       [] {
         ::unlink("LSTMPTS.TXT");
         put_link("LSTMPTS.TXT", "own/PRIVATE", someone);
       },
       record_support::root,
       "02-15-1993",
       75,
       {{"own/PRIVATE", private_bytes}}},
      {"group directory: swapped for someone's own file",
       02775,
       0,
       record,
       [] {
         ::unlink("LSTMPTS.TXT");
         put("LSTMPTS.TXT", "01-01-1990\r\n", someone, 0666);
       },
       the_user,
       "02-15-1993",
       75,
       {{"LSTMPTS.TXT", "01-01-1990\r\n"}}},
      {"group directory: swapped for a second name of the user's file",
       02775,
       0,
       record,
       [] {
         ::unlink("LSTMPTS.TXT");
         EXPECT_EQ(::link("own/PRIVATE", "LSTMPTS.TXT"), 0);
       },
       the_user,
       "02-15-1993",
       75,
       {{"own/PRIVATE", private_bytes}}},
      {"group directory: moved behind someone's link, still the record read",
       02775,
       0,
       record,
       [] {
         ::rename("LSTMPTS.TXT", "store/REC");
         put_link("LSTMPTS.TXT", "store/REC", someone);
       },
       the_user,
       "02-15-1993",
       0,
       {{"store/REC", new_record}}},
      {"group directory: someone's link is followed",
       02775,
       0,
       [] {
         put("store/REC", old_record, me, 0664);
         put_link("LSTMPTS.TXT", "store/REC", someone);
       },
       nothing,
       the_user,
       "02-15-1993",
       0,
       {{"store/REC", new_record}}},
      {"sticky directory: someone's link is not followed",
       01777,
       0,
       [] {
         put("REC", old_record, someone, 0666);
         put_link("LSTMPTS.TXT", "REC", someone);
       },
       nothing,
       the_user,
       "error 75",
       75,
       {{"REC", old_record}}},
      {"sticky directory: nor by the superuser",
       01777,
       0,
       [] {
         put("REC", old_record, someone, 0666);
         put_link("LSTMPTS.TXT", "REC", someone);
       },
       nothing,
       record_support::root,
       "error 75",
       75,
       {{"REC", old_record}}},
      {"sticky directory: nor further along the path",
       01777,
       0,
       [] {
         put("real/REC", old_record, me, 0664);
         put_link("theirs", "real", someone);
         put_link("LSTMPTS.TXT", "theirs/REC", me);
       },
       nothing,
       the_user,
       "error 75",
       75,
       {{"real/REC", old_record}}},
      {"sticky directory: the user's own link is followed",
       01777,
       0,
       [] {
         put("REC", old_record, me, 0644);
         put_link("LSTMPTS.TXT", "REC", me);
       },
       nothing,
       the_user,
       "02-15-1993",
       0,
       {{"REC", new_record}}},
      {"sticky directory: its owner's link is followed",
       01777,
       directory_owner,
       [] {
         put("REC", old_record, me, 0644);
         put_link("LSTMPTS.TXT", "REC", directory_owner);
       },
       nothing,
       the_user,
       "02-15-1993",
       0,
       {{"REC", new_record}}},
      {"sticky directory only the team writes: a member's link is followed",
       01770,
       0,
       [] {
         put("REC", old_record, me, 0664);
         put_link("LSTMPTS.TXT", "REC", someone);
       },
       nothing,
       the_user,
       "02-15-1993",
       0,
       {{"REC", new_record}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    put_directory("own", me, 0700);
    put("own/PRIVATE", private_bytes, me, 0600);
    put_directory("store", 0, 02775);
    put_directory("real", me, 0755);
    c.before();
    ASSERT_EQ(::chown(".", c.dir_owner, team), 0);
    ASSERT_EQ(::chmod(".", c.dir_mode), 0);
    const Steps run = dialog_as(c.who, c.swap);
    EXPECT_EQ(run.read, c.read) << c.name;
    EXPECT_EQ(run.write, c.write) << c.name;
    for (const auto& [name, bytes] : c.after) EXPECT_EQ(read_file(name), bytes) << c.name << ": " << name;
    EXPECT_EQ(hidden_names(), "") << c.name;
  }
}

// The current directory's attribute flags (chattr) with `flag` added, for
// as long as this lives.
class DirectoryFlag {
 public:
  explicit DirectoryFlag(int flag) : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &before_) != 0) return;
    int with = before_ | flag;
    set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &with) == 0;
  }
  ~DirectoryFlag() {
    if (set_) ::ioctl(fd_, FS_IOC_SETFLAGS, &before_);
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryFlag(const DirectoryFlag&) = delete;
  DirectoryFlag& operator=(const DirectoryFlag&) = delete;
  bool set() const { return set_; }

 private:
  int fd_;
  int before_ = 0;
  bool set_ = false;
};

// A directory that keeps its names refuses a rename: an append-only one
// takes new names only, an immutable one none. The record is rewritten in
// place, or made where it is missing and may be; no file is made that the
// directory would keep.
TEST(RecordInASharedDirectory, ADirectoryThatKeepsItsNamesKeepsNoNewFile) {
  if (!superuser()) GTEST_SKIP() << "needs the superuser to set the directory's flags";
  struct Case {
    const char* name;
    int flag;
    bool record_there;
    int write;
  } cases[] = {
      {"append-only, the record there", FS_APPEND_FL, true, 0},
      {"append-only, the record missing", FS_APPEND_FL, false, 0},
      {"immutable, the record there", FS_IMMUTABLE_FL, true, 0},
      {"immutable, the record missing", FS_IMMUTABLE_FL, false, 75},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.record_there) write_file("LSTMPTS.TXT", "02-15-1993 AND MORE\r\n");
    struct stat before {};
    ::stat("LSTMPTS.TXT", &before);
    int error = -1;
    std::string read, left;
    {
      DirectoryFlag flag(c.flag);
      if (!flag.set()) GTEST_SKIP() << "this file system takes no chattr flags on a directory";
      read = c.record_there ? read_record() : "";
      error = write_record("3/1");
      files::close_all();
      left = record_support::others({"LSTMPTS.TXT"});
    }
    EXPECT_EQ(error, c.write) << c.name;
    EXPECT_EQ(left, "") << c.name << ": left behind";
    if (c.write == 0) {
      EXPECT_EQ(read_file("LSTMPTS.TXT"), "3/1\r\n") << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists("LSTMPTS.TXT")) << c.name;
    }
    if (c.record_there) {
      EXPECT_EQ(read, "02-15-1993 AND MORE") << c.name;
      struct stat after {};
      ::stat("LSTMPTS.TXT", &after);
      EXPECT_EQ(after.st_ino, before.st_ino) << c.name << ": not written in place";
    }
  }
}

// A record bind-mounted over its name, as a container gets one file from
// its host: the rename would be refused (EBUSY), so the file mounted there
// is rewritten in place; the file under the mount stays as it was.
TEST(RecordInASharedDirectory, ARecordMountedOverItsNameIsWrittenWhereItIs) {
  if (!superuser()) GTEST_SKIP() << "needs the superuser for a mount namespace of its own";
  TempDir dir;
  write_file("HOST", old_record);
  write_file("LSTMPTS.TXT", "UNDER THE MOUNT\r\n");
  constexpr int no_namespace = 77;
  const int status = record_support::status_as(record_support::root, [] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("HOST", "LSTMPTS.TXT", nullptr, MS_BIND, nullptr) != 0)
      return no_namespace;
    if (read_record() != "02-15-1993") return 1;
    const int error = write_record("03-01-1993");
    if (error != 0) return error;
    return record_support::others({"HOST", "LSTMPTS.TXT"}).empty() ? 0 : 2;  // 2: a new file left
  });
  if (WIFEXITED(status) && WEXITSTATUS(status) == no_namespace) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(ending(status), "exit 0");
  EXPECT_EQ(read_file("HOST"), new_record);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "UNDER THE MOUNT\r\n");
  EXPECT_EQ(record_support::others({"HOST", "LSTMPTS.TXT"}), "");
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The record rewritten in place (hard-linked) while another process holds
// its lock: the write waits for it to be let go, but 2 seconds at most,
// then gives up with the old record kept.
TEST(RecordInASharedDirectory, ALockHeldElsewhereIsAwaitedTwoSecondsAtMost) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    milliseconds held;  // 0: for good
    int write;
    double at_least, at_most;  // seconds from before the lock was taken to the write's end
  } cases[] = {
      {"let go after 0.3 s: written then", milliseconds(300), 0, 0.3, 1.9},
      {"kept: given up", milliseconds(0), 75, 2.0, 3.5},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("LSTMPTS.TXT", old_record);
    std::filesystem::create_hard_link("LSTMPTS.TXT", "LINK");
    // Timed from before the holder starts: its 0.3 s run from its lock, which
    // a busy machine may take well after it was started.
    const auto start = std::chrono::steady_clock::now();
    LockHolder holder(LOCK_EX, c.held);
    ASSERT_TRUE(holder.locked()) << c.name;
    EXPECT_EQ(write_record("03-01-1993"), c.write) << c.name;
    const double took = seconds_since(start);
    EXPECT_GE(took, c.at_least) << c.name;
    EXPECT_LE(took, c.at_most) << c.name;
    EXPECT_EQ(read_file("LSTMPTS.TXT"), c.write == 0 ? new_record : old_record) << c.name;
    files::close_all();
  }
}

// SIGALRM sent while the write waits for the lock still ends the program,
// at once, as it would without the wait's own timer.
TEST(RecordInASharedDirectory, AnAlarmDuringTheLockWaitStillActs) {
  TempDir dir;
  write_file("LSTMPTS.TXT", old_record);
  std::filesystem::create_hard_link("LSTMPTS.TXT", "LINK");
  LockHolder holder;
  ASSERT_TRUE(holder.locked());
  const pid_t writer = ::fork();
  if (writer == 0) std::_Exit(write_record("03-01-1993"));
  ::usleep(300'000);
  const auto start = std::chrono::steady_clock::now();
  ::kill(writer, SIGALRM);
  const int status = wait_for(writer);
  EXPECT_EQ(ending(status), "signal " + std::to_string(SIGALRM));
  EXPECT_LE(seconds_since(start), 1.0);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), old_record);
}

}  // namespace
