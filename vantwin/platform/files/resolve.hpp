// SPDX-License-Identifier: MIT
#pragma once
// Where a name leads: the directory that holds the file and its entry
// there, every symbolic link on the way followed only where the kernel's
// protected_symlinks rule would follow it, each step taken on a directory
// held open, so that nothing renamed meanwhile can redirect it.
#include <sys/stat.h>

#include <string>

#include <vantwin/platform/files/fd.hpp>

namespace vantwin::platform::files {

// A file as one inode of one file system.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};
FileId id_of(const struct stat& st);
// What fstat says of `fd`; throws the error number when it cannot.
struct stat stat_of(int fd);
// The identity of the file `fd` is open on.
FileId id_of_fd(int fd);

struct Place {
  Fd dir;             // the directory, held open (O_PATH)
  std::string entry;  // the file's name in it
  Fd file;            // the file (O_PATH); none when the entry is missing
  struct stat st {};  // the file's, when there is one
  bool exists() const { return file.valid(); }
};

// Where `name` leads. Throws the error number: 75 for a link the rule does
// not follow (a link in a sticky world-writable directory that belongs
// neither to the user nor to the directory's owner).
Place resolve(const std::string& name);

// Opens the very file of `place` with `flags`, whatever its entry has
// become (where /proc is missing, only while its entry is still that file:
// 75 when it is not). Never blocks on opening; the descriptor blocks.
Fd reopen(const Place& place, int flags);

// Whether the entry of `place` is still the file `id`, as named now.
bool still_names(const Place& place, const FileId& id);

}  // namespace vantwin::platform::files
