// SPDX-License-Identifier: MIT
// present-frames FILE [--marks]: presents every frame of a frame file through
// the program's presenter, for the terminal TERM names (with COLORTERM, and
// a multiplexer's own rules inside one), and writes the bytes the terminal
// would receive to standard output; with --marks an APC marker (ESC _ f
// ESC \) stands before the first frame and after each. On a terminal it
// switches output processing off for the run, as the program does, so that
// what the terminal shows and the bytes counted are the program's.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "bench/frames.hpp"
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/runtime/console.hpp>
#include <vantwin/platform/terminal/presenter.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/tty.hpp>

namespace {

class StdoutSink final : public vantwin::platform::ByteSink {
 public:
  void write(std::string_view bytes) override { vantwin::platform::tty::write_all(STDOUT_FILENO, bytes); }
};

constexpr std::string_view mark = "\x1b_f\x1b\\";

// Output processing off on a terminal for as long as it lives.
class ProgramOutputMode {
 public:
  ProgramOutputMode() {
    if (::isatty(STDOUT_FILENO) == 0 || ::tcgetattr(STDOUT_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    active_ = ::tcsetattr(STDOUT_FILENO, TCSADRAIN, &raw) == 0;
  }
  ~ProgramOutputMode() {
    if (active_) ::tcsetattr(STDOUT_FILENO, TCSADRAIN, &saved_);
  }
  ProgramOutputMode(const ProgramOutputMode&) = delete;
  ProgramOutputMode& operator=(const ProgramOutputMode&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// Puts a frame where the presenter looks: the adapter's page and the console's cursor.
void load(const vantwin::platform::Page& page) {
  auto memory = vantwin::platform::adapter().segment(vantwin::platform::colour_segment);
  std::copy(page.cells.begin(), page.cells.end(), memory.begin());
  vantwin::platform::console().locate(page.cursor_row, page.cursor_column);
  vantwin::platform::console().set_cursor_visible(page.cursor_visible);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--marks") != 0)) {
    std::fprintf(stderr, "usage: present-frames FILE [--marks]\n");
    return 2;
  }
  const bool marks = argc == 3;
  try {
    const auto frames = bench::read_frames(argv[1]);
    const vantwin::platform::TerminalCaps caps = vantwin::platform::caps_from_environment();
    if (!caps.addressable()) {
      std::fprintf(stderr, "present-frames: %s has no cursor addressing\n", caps.source.c_str());
      return 2;
    }
    const auto size = vantwin::platform::tty::size(STDOUT_FILENO).value_or(vantwin::platform::TerminalSize{});
    ProgramOutputMode output_mode;
    StdoutSink sink;
    vantwin::platform::Presenter presenter(vantwin::platform::adapter(), vantwin::platform::console(), sink, caps,
                                           size);
    if (marks) sink.write(mark);
    for (const auto& frame : frames) {
      load(frame);
      presenter.present();
      if (marks) sink.write(mark);
    }
    std::fprintf(stderr, "frames=%zu bytes=%llu\n", frames.size(),
                 static_cast<unsigned long long>(presenter.bytes_written()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "present-frames: %s\n", e.what());
    return 1;
  }
  return 0;
}
