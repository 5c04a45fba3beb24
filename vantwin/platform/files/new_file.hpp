// SPDX-License-Identifier: MIT
#pragma once
// The new contents' file, made beside the file it is to replace and out of
// sight until it is put in place: without a name (O_TMPFILE) where the file
// system allows, else under a hidden one. A failure or a signal that ends
// the program takes it along; only SIGKILL can leave it.
#include <sys/stat.h>

#include <optional>

#include <vantwin/platform/files/fd.hpp>
#include <vantwin/platform/files/resolve.hpp>

namespace vantwin::platform::files {

class NewFile {
 public:
  // In the directory of `place`. For a missing entry on a file system
  // without files that have no name, the file is made under the entry's
  // own name (only ever read as missing or whole, as no field of it ends
  // before its line end is written).
  explicit NewFile(const Place& place);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return fd_.get(); }
  // Why it could not be made (an errno), or 0.
  int error() const { return error_; }

  // Closes it (its contents already flushed) and gives it the entry's name:
  // exchanged with the file of `place` (with `same_file`, only while the
  // entry still is that file; else while it is a regular file: 75 else,
  // both files left as found), or linked in where the entry is missing
  // (never over a file put there since). 0, or the errno of an exchange or
  // link that was refused, nothing changed; other failures throw. Nothing
  // is put in place once the run must end (signals.hpp).
  int put_in_place(const Place& place, bool same_file);
  // A descriptor of the file, once in place.
  Fd take() { return std::move(kept_); }

 private:
  int link_unnamed(const char* name);
  // Under the entry's name where it is missing (made so already when named).
  int link_in(const Place& place);
  // Under a hidden name first when unnamed, then exchanged with the entry.
  int exchange(const Place& place, bool same_file);
  bool change_back(const char* entry, const FileId& mine);
  std::optional<struct stat> hidden() const;

  int dir_;
  Fd fd_, kept_;
  bool unnamed_ = false;
  int error_ = 0;
};

}  // namespace vantwin::platform::files
