// SPDX-License-Identifier: MIT
#pragma once
// What a record looks like as a whole: the one line a write replaces.
#include <sys/types.h>

#include <string_view>

namespace vantwin::platform::files {

// No record is longer (a line of 255 bytes and what may stand after it);
// a longer file is some other file.
inline constexpr off_t record_bound = 64 * 1024;

// Whether `bytes`, a file's whole contents, are a record: no NUL before the
// first line end (CR or LF), and after it nothing but line ends, spaces and
// Ctrl-Z. A file of more holds lines the program never read, and is not
// rewritten.
bool holds_a_record(std::string_view bytes);

// The same for the file `fd` is open on, read from its start (at most
// record_bound bytes and one more).
bool file_holds_a_record(int fd);

}  // namespace vantwin::platform::files
