// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdio>
#include <span>

#include <vantwin/platform/error.hpp>

namespace vantwin::platform {

namespace {

// The report's text, kept in the error itself: nothing to allocate.
void describe(std::span<char> text, int number, int statement) noexcept {
  // Two ints of up to 11 characters make 40 with the words, 41 with the closing null, so the 48
  // bytes of text_ hold any pair uncut.
  std::snprintf(text.data(), text.size(), "Error %d at pgm-ctr:%d", number, statement);
}

}  // namespace

Error::Error(int number, int statement) noexcept : number_(number), statement_(statement) {
  describe(text_, number_, statement_);
}

Error::~Error() = default;

void Error::set_statement(int statement) noexcept {
  statement_ = statement;
  // report() returns the stored text, which would still show the old statement if it were not
  // written again.
  describe(text_, number_, statement_);
}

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
    // Whatever is not listed, EACCES and EIO among them, becomes 75.
    default: return error_number::access_refused;
  }
}

}  // namespace vantwin::platform
