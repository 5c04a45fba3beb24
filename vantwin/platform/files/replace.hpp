// SPDX-License-Identifier: MIT
#pragma once
// Replacing a file's contents whole, keeping what the file is.
#include <optional>
#include <string>
#include <string_view>

#include <vantwin/platform/files/fd.hpp>
#include <vantwin/platform/files/resolve.hpp>

namespace vantwin::platform::files {

// What ties a name to the file read under it: that file, and where it was
// found (the directory, held open by whoever keeps the tie, and the entry).
struct Tie {
  FileId file;
  FileId dir;
  std::string entry;
};

// Whether `name` may be replaced: 75 (thrown) when it is a directory or no
// regular file, or may not be written, or (with `tie`) leads to another
// file than the one read; the superuser too keeps off a file without a
// write bit, as off a read-only one. With `tie`, a name that leads to
// nothing where the file read was (removed since) may be written: the file
// is made again. Names resolve as resolve() has them.
void check_replaceable(const std::string& name, const std::optional<Tie>& tie);

// Puts `contents` in place of the file `name` leads to, but with `tie` only
// while it leads to the file read: else 75 and nothing written. A missing
// file is made, whole at once, in the mode the umask gives, never over
// another put there meanwhile (with `tie`, only in the directory and under
// the entry where the file read was). An existing one is replaced by a new
// file exchanged with it where that keeps its owner, group, mode, ACL and
// other extended attributes and its links; else (another user's file, a
// hard link, a directory that takes no new file or refuses the exchange, a
// file mounted over the name, a disk too full for a new file) it is
// rewritten in place. Throws the error number; the old contents stay on
// failure. A descriptor of the file written.
Fd replace_file(const std::string& name, std::string_view contents, const std::optional<Tie>& tie);

}  // namespace vantwin::platform::files
