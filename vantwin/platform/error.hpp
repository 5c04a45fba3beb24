// SPDX-License-Identifier: MIT
#pragma once
// The one error type of the system: a runtime error number of the original
// (53 file not found, 62 input past end of file, 61 disk full, 75 file access
// refused, 76 path not found, 7 out of memory) and the statement it stopped.
#include <exception>

#include <vantwin/export.hpp>

namespace vantwin::platform {

namespace error_number {
inline constexpr int out_of_memory = 7;
inline constexpr int file_not_found = 53;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int access_refused = 75;
inline constexpr int path_not_found = 76;
}  // namespace error_number

// The error number for a failed system call's errno.
VANTWIN_EXPORT int error_number_for(int err);

// Allocates nothing, so that running out of memory can be reported too.
class VANTWIN_EXPORT Error : public std::exception {
 public:
  explicit Error(int number, int statement = 0) noexcept;
  // Out of line, so that the vtable and typeinfo are the library's alone,
  // exported the same from every build.
  ~Error() override;
  int number() const noexcept { return number_; }
  int statement() const noexcept { return statement_; }
  void set_statement(int statement) noexcept;
  // The fatal report's text: "Error N at pgm-ctr:M".
  const char* report() const noexcept { return text_; }
  // The report, unless a kind of error says more (CallError: its words).
  const char* what() const noexcept override { return text_; }

 private:
  int number_;
  int statement_;
  char text_[48] = {};
};

}  // namespace vantwin::platform
