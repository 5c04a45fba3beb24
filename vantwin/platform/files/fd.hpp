// SPDX-License-Identifier: MIT
#pragma once
// A file descriptor that is closed when it goes.
#include <string>
#include <utility>

#include <vantwin/platform/files/file_io.hpp>

namespace vantwin::platform::files {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes it now; the close's own result, which a write must check.
  int close() { return fd_ < 0 ? 0 : io().close(std::exchange(fd_, -1)); }
  void reset() { (void)close(); }
  // Hands the descriptor over to whoever closes it then.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// The path that opens the very file `fd` has open, whatever its name leads
// to by now (where /proc is mounted).
inline std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace vantwin::platform::files
