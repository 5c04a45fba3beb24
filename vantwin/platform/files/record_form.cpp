// SPDX-License-Identifier: MIT
#include <cerrno>
#include <string>

#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/files/record_form.hpp>

namespace vantwin::platform::files {

bool holds_a_record(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(record_bound)) return false;
  const std::size_t line_end = bytes.find_first_of("\r\n");
  // Without a line end, line_end is npos and substr takes all the bytes, so an empty file passes
  // as a record.
  if (bytes.substr(0, line_end).find('\0') != std::string_view::npos) return false;
  if (line_end == std::string_view::npos) return true;
  constexpr std::string_view blank("\r\n \x1a");
  return bytes.find_first_not_of(blank, line_end) == std::string_view::npos;
}

bool file_holds_a_record(int fd) {
  // The extra byte lets a file of 65537 bytes or more fail the size test instead of passing as its
  // first 65536.
  std::string bytes(static_cast<std::size_t>(record_bound) + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = io().pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Unread bytes are still NUL here; left in, they would make a short record such as "AB" fail.
  bytes.resize(got);
  return holds_a_record(bytes);
}

}  // namespace vantwin::platform::files
