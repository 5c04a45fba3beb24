// SPDX-License-Identifier: MIT
#pragma once
// vantstart on a pty of its own, driven from the master side: what it sends
// is read back, its size and line are under the test's hand.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

using clock_type = std::chrono::steady_clock;

struct PtyOptions {
  unsigned short columns = 80, rows = 25;
  bool hang_up_ignored = false;                                    // as under nohup
  bool output_read_only = false;                                   // standard output a read-only handle on the terminal
  const char* error_file = nullptr;                                // where standard error goes, if not the test's
  std::vector<std::pair<std::string, std::string>> environment{};  // set on top of TERM=xterm-256color
  const char* program = nullptr;                                   // VANTSTART's by default
};

class PtyRun {
 public:
  explicit PtyRun(PtyOptions options = {}) {
    winsize ws{};
    ws.ws_col = options.columns;
    ws.ws_row = options.rows;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    ::tcgetattr(slave_, &mode_);
    pid_ = ::fork();
    if (pid_ == 0) child(options);
  }
  ~PtyRun() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  const termios& mode_before() const { return mode_; }
  const std::string& seen() const { return seen_; }

  // Reads what the program sends for `ms`, or until `text` shows; whether it did.
  bool read_for(int ms, const std::string& text = "") {
    const auto until = clock_type::now() + std::chrono::milliseconds(ms);
    char buffer[65536];
    while (clock_type::now() < until) {
      if (!text.empty() && seen_.find(text) != std::string::npos) return true;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 1) != 1) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
    return !text.empty() && seen_.find(text) != std::string::npos;
  }
  std::size_t bytes() const { return seen_.size(); }

  void resize(unsigned short columns, unsigned short rows) {
    winsize ws{};
    ws.ws_col = columns;
    ws.ws_row = rows;
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Hangs the line up, as a closed terminal window or a dropped link does.
  void hang_up() {
    ::close(master_);
    master_ = -1;
  }

  // The program was waited for elsewhere and ended with `status`.
  void reaped(int status) { status_ = status; }

  // The exit status once the program has ended within `ms`, else nothing.
  std::optional<int> wait(int ms) {
    const auto until = clock_type::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (clock_type::now() < until) {
      if (master_ >= 0) read_for(1);
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return status_ = status;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
  }

 private:
  [[noreturn]] void child(const PtyOptions& options) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, STDIN_FILENO);
    if (options.output_read_only) {
      const int read_only = ::open(::ttyname(slave_), O_RDONLY | O_NOCTTY);
      ::dup2(read_only, STDOUT_FILENO);
    } else {
      ::dup2(slave_, STDOUT_FILENO);
    }
    ::close(master_);
    if (options.error_file != nullptr) {
      const int err = ::open(options.error_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
    }
    if (options.hang_up_ignored) ::signal(SIGHUP, SIG_IGN);
    ::setenv("TERM", "xterm-256color", 1);
    for (const char* outer : {"TMUX", "STY", "COLORTERM", "XTERM_VERSION"}) ::unsetenv(outer);
    for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
    const char* program = options.program != nullptr ? options.program : std::getenv("VANTSTART");
    ::execl(program, program, static_cast<char*>(nullptr));
    std::_Exit(127);
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  termios mode_{};
  std::string seen_;
  std::optional<int> status_;
};

}  // namespace testing_support
