// SPDX-License-Identifier: MIT
#pragma once
// Replacing a file's contents whole, keeping what the file is.
#include <string>
#include <string_view>

namespace vantwin::platform::files {

// Whether `name` may be replaced: 75 (thrown) when it is a directory or no
// regular file, or may not be written; the superuser too keeps off a file
// without a write bit, as off a read-only one.
void check_replaceable(const std::string& name);

// Puts `contents` in place of the file `name` (created when missing),
// following symbolic links to the file they name. By a new file renamed
// over it where that keeps its owner, group, mode and extended attributes
// and its links; else in place, so that the first field reads old or new at
// every moment. Throws the error number; the old contents stay on failure.
void replace_file(const std::string& name, std::string_view contents);

}  // namespace vantwin::platform::files
