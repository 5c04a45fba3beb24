// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdio>

#include <vantwin/platform/error.hpp>

namespace vantwin::platform {

// Formats an error's number and statement into text_, cut to its size, and maps errno values to
// error numbers.
void Error::describe() noexcept { std::snprintf(text_, sizeof text_, "Error %d at pgm-ctr:%d", number_, statement_); }

int error_number_for(int err) {
  switch (err) {
    case ENOENT: return error_number::file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return error_number::path_not_found;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return error_number::disk_full;
    case ENOMEM:
    case E2BIG: return error_number::out_of_memory;
    // Any errno not listed, such as EACCES or EINTR, ends here; lock_within tests for EINTR before
    // calling.
    default: return error_number::access_refused;
  }
}

}  // namespace vantwin::platform
