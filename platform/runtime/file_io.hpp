// SPDX-License-Identifier: MIT
#pragma once
// The system calls the file channels make, behind a table so that tests can
// make any one of them fail.
#include <sys/stat.h>
#include <sys/types.h>

namespace vantwin::platform::files {

struct Io {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*mkstemp)(char* path_template);
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* buffer, size_t size);
  ssize_t (*pread)(int fd, void* buffer, size_t size, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, size_t size, off_t offset);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
  int (*ftruncate)(int fd, off_t length);
  int (*rename)(const char* from, const char* to);
  int (*close)(int fd);
  int (*unlink)(const char* path);
};

// The real calls.
const Io& system_io();
// What the channels use; tests swap it and put it back.
Io& io();

}  // namespace vantwin::platform::files
