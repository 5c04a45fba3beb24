#pragma once
// The one error type of the system: a runtime error number of the original
// (53 file not found, 62 input past end of file, 61 disk full, 75 file access
// refused, 76 path not found, 7 out of memory) and the statement it stopped.
#include <stdexcept>
#include <string>

namespace platform {

namespace error_number {
inline constexpr int out_of_memory = 7;
inline constexpr int file_not_found = 53;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int access_refused = 75;
inline constexpr int path_not_found = 76;
}  // namespace error_number

// The error number for a failed system call's errno.
int error_number_for(int err);

class Error : public std::runtime_error {
 public:
  explicit Error(int number, int statement = 0)
      : std::runtime_error("Error " + std::to_string(number)), number_(number), statement_(statement) {}
  int number() const { return number_; }
  int statement() const { return statement_; }
  void set_statement(int statement) { statement_ = statement; }

 private:
  int number_;
  int statement_;
};

}  // namespace platform
