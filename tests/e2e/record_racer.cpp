// SPDX-License-Identifier: MIT
// The guests' side of the record on a network share (netfs.sh): vantstart
// run on a pty of its own in the shared directory, its screen kept by a real
// emulator (libvterm), a date typed at the prompt, and a line of what the
// run showed and left; and the server's watch on the directory it shares.
//
//   record-racer race VANTSTART TAG RUNS  RUNS runs in the current directory
//   record-racer hold VANTSTART DATE DIR  one run, held at its prompt from
//                                          DIR/ready on until DIR/go shows
//   record-racer lock FILE                FILE's lock taken (exclusive) and
//                                          given back: the time it took
//   record-racer watch DIR                every name made in DIR, a line
//                                          each, until it is ended
//
// A run's line (tab-separated): tag, run, what the dialog showed as the
// last revision ("-" when no prompt came), the date typed, the notice
// shown ("-" for none), the exit status, the record's first line read just
// after the run under a shared lock (and whether the line end and nothing
// else followed), and the run's time.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/e2e/pty_run.hpp"
#include "tests/vterm_screen.hpp"

namespace {

using testing_support::clock_type;
using testing_support::EmulatedTerminal;
using testing_support::PtyOptions;
using testing_support::PtyRun;
using namespace std::chrono_literals;

constexpr const char* record = "LSTMPTS.TXT";

// A seeded sequence, so that a run's pauses differ between the clients.
struct Random {
  unsigned long long state;
  unsigned next(unsigned bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>(state >> 33) % bound;
  }
};

// The program on a pty, the terminal's part played: what it sends is shown
// by the emulator, and its one query (DA1) is answered as the Linux console
// answers it, so that no run waits out the answers' deadline.
class Run {
 public:
  explicit Run(const char* program) : pty_(options(program)), screen_(25, 80) {}

  // Reads for `ms` at most, or until `text` shows on the screen.
  bool read_until(int ms, const std::string& text = "") {
    const auto until = clock_type::now() + std::chrono::milliseconds(ms);
    while (clock_type::now() < until) {
      pty_.read_for(5);
      take_new();
      if (!text.empty() && shows(text)) return true;
      if (ended()) break;
    }
    return !text.empty() && shows(text);
  }

  bool shows(const std::string& text) const {
    for (int row = 0; row < 25; ++row)
      if (screen_.text(row, 0, 80).find(text) != std::string::npos) return true;
    return false;
  }

  // The text after `label` on the first row that has it, up to two spaces.
  std::string after(const std::string& label, const std::string& until = "  ") const {
    for (int row = 0; row < 25; ++row) {
      const std::string line = screen_.text(row, 0, 80);
      const auto at = line.find(label);
      if (at == std::string::npos) continue;
      const std::string rest = line.substr(at + label.size());
      return rest.substr(0, rest.find(until));
    }
    return "-";
  }

  void type(const std::string& keys) {
    for (std::size_t at = 0; at < keys.size();) {
      const ssize_t n = ::write(pty_.master(), keys.data() + at, keys.size() - at);
      if (n <= 0) return;  // the program has gone
      at += static_cast<std::size_t>(n);
    }
  }

  // The exit status, once it has ended within `ms`; -1 else (then killed).
  int wait(int ms) {
    const auto until = clock_type::now() + std::chrono::milliseconds(ms);
    while (!ended() && clock_type::now() < until) {
      pty_.read_for(5);
      take_new();
    }
    if (!ended()) return -1;  // the pty's end kills it
    pty_.read_for(20);
    take_new();
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }

 private:
  static PtyOptions options(const char* program) {
    PtyOptions o;
    o.program = program;
    o.environment = {{"TERM", "linux"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    return o;
  }
  bool ended() {
    if (ended_) return true;
    if (::waitpid(pty_.pid(), &status_, WNOHANG) != pty_.pid()) return false;
    pty_.reaped(status_);
    return ended_ = true;
  }
  void take_new() {
    const std::string& seen = pty_.seen();
    if (fed_ == seen.size()) return;
    screen_.feed(std::string_view(seen).substr(fed_));
    for (std::size_t at = scanned_; (at = seen.find("\x1b[c", at)) != std::string::npos; at += 3) type("\x1b[?6c");
    fed_ = seen.size();
    scanned_ = fed_ >= 2 ? fed_ - 2 : 0;
  }

  PtyRun pty_;
  EmulatedTerminal screen_;
  std::size_t fed_ = 0, scanned_ = 0;
  bool ended_ = false;
  int status_ = 0;
};

// The record's first line, read under a shared lock (waited for 5 s at
// most, as a lock on a network share may be refused rather than waited
// for), and whether exactly a line end follows it.
std::string record_now() {
  const int fd = ::open(record, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "missing\t-";
  const auto until = clock_type::now() + 5s;
  bool locked = false;
  while (!(locked = ::flock(fd, LOCK_SH | LOCK_NB) == 0) && clock_type::now() < until)
    std::this_thread::sleep_for(10ms);
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  const auto end = bytes.find_first_of("\r\n");
  const bool whole = end != std::string::npos && bytes.substr(end) == "\r\n";
  std::string line = bytes.substr(0, end);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  return (line.empty() ? std::string("(empty)") : line) + "\t" + (whole ? "whole" : "cut") + (locked ? "" : ",unlocked");
}

// One run: `date` typed at the prompt after `pause`; with `held`, only once
// the file `held`/go shows.
std::string one_run(const char* program, const std::string& tag, int n, const std::string& date,
                    std::chrono::milliseconds pause, const std::string& held = "") {
  const auto start = clock_type::now();
  Run run(program);
  std::string shown = "-", notice = "-";
  int status;
  if (run.read_until(60000, "DATE FOR THIS REVISION ?")) {
    shown = run.after("DATE OF LAST REVISION ", " TODAY ");
    if (!held.empty()) {
      ::close(::open((held + "/ready").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      struct stat st {};
      for (int i = 0; i < 6000 && ::stat((held + "/go").c_str(), &st) != 0; ++i) run.read_until(20);
    }
    std::this_thread::sleep_for(pause);
    run.type(date + "\r");
    status = run.wait(60000);
    notice = run.after("NOT WRITTEN: ");
  } else {
    status = run.wait(1000);
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
  return tag + "\t" + std::to_string(n) + "\t" + shown + "\t" + date + "\t" + notice + "\t" + std::to_string(status) +
         "\t" + record_now() + "\t" + std::to_string(ms);
}

// Dates of several lengths, so that a read cut at another record's length
// shows: TAG-N- and up to eight x.
std::string date_of(const std::string& tag, int n) {
  return tag + "-" + std::to_string(n) + "-" + std::string(static_cast<std::size_t>((n * 5) % 9), 'x');
}

int race(const char* program, const std::string& tag, int runs) {
  Random random{static_cast<unsigned long long>(tag.empty() ? 1 : tag[0]) * 7919};
  for (int n = 1; n <= runs; ++n) {
    const std::string line = one_run(program, tag, n, date_of(tag, n), std::chrono::milliseconds(random.next(150)));
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  return 0;
}

int watch(const char* dir) {
  const int fd = ::inotify_init1(IN_CLOEXEC);
  if (fd < 0 || ::inotify_add_watch(fd, dir, IN_CREATE | IN_MOVED_TO) < 0) return 1;
  std::printf("watching\n");
  std::fflush(stdout);
  alignas(inotify_event) char buffer[8192];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0) std::printf("%s\n", event->name);
      at += sizeof(inotify_event) + event->len;
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "race" && argc == 5) return race(argv[2], argv[3], std::atoi(argv[4]));
  if (mode == "hold" && argc == 5) {
    std::printf("%s\n", one_run(argv[2], "hold", 0, argv[3], 0ms, argv[4]).c_str());
    return 0;
  }
  if (mode == "watch" && argc == 3) return watch(argv[2]);
  if (mode == "lock" && argc == 3) {
    const auto start = clock_type::now();
    const int fd = ::open(argv[2], O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return std::perror(argv[2]), 1;
    std::printf("locked in %lld ms\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                             clock_type::now() - start).count()));
    return ::close(fd);
  }
  std::fprintf(stderr, "usage: record-racer race VANTSTART TAG RUNS | hold VANTSTART DATE DIR | lock FILE | watch DIR\n");
  return 2;
}
