// SPDX-License-Identifier: MIT
#pragma once
// Replacing a file's contents whole, keeping what the file is.
#include <optional>
#include <string>
#include <string_view>

#include <vantwin/platform/files/fd.hpp>
#include <vantwin/platform/files/resolve.hpp>

namespace vantwin::platform::files {

// Whether `name` may be replaced: 75 (thrown) when it is a directory or no
// regular file, or may not be written, or (with `expected`) no longer leads
// to that file; the superuser too keeps off a file without a write bit, as
// off a read-only one. Names resolve as resolve() has them.
void check_replaceable(const std::string& name, const std::optional<FileId>& expected);

// Puts `contents` in place of the file `name` leads to (created when
// missing, unless `expected`), but only while it leads to the file
// `expected` when that is given: else 75 and nothing written. By a new file
// renamed over it where that keeps its owner, group, mode, ACL and other
// extended attributes and its links; else (another user's file, a hard
// link, a directory that takes no new file or refuses the rename, a file
// mounted over the name) in place. Throws the error number; the old
// contents stay on failure. A descriptor of the file written.
Fd replace_file(const std::string& name, std::string_view contents, const std::optional<FileId>& expected);

}  // namespace vantwin::platform::files
