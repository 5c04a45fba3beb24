// present-frames FILE [--marks]: presents every frame of a frame file through
// the program's presenter (16 colours, as for TERM=xterm-256color) and writes
// the bytes a terminal would receive to standard output; with --marks an
// APC marker (ESC _ f ESC \) stands before the first frame and after each.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "bench/frames.hpp"
#include "platform/machine/memory_adapter.hpp"
#include "platform/runtime/console.hpp"
#include "platform/terminal/presenter.hpp"
#include "platform/terminal/tty.hpp"

namespace {

class StdoutSink final : public platform::ByteSink {
 public:
  void write(std::string_view bytes) override { platform::tty::write_all(STDOUT_FILENO, bytes); }
};

constexpr std::string_view mark = "\x1b_f\x1b\\";

// Puts a frame where the presenter looks: the adapter's page and the console's cursor.
void load(const platform::Page& page) {
  auto memory = platform::adapter().segment(platform::colour_segment);
  std::copy(page.cells.begin(), page.cells.end(), memory.begin());
  platform::console().locate(page.cursor_row, page.cursor_column);
  platform::console().set_cursor_visible(page.cursor_visible);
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
    StdoutSink sink;
    platform::Presenter presenter(platform::adapter(), platform::console(), sink, platform::TerminalCaps{}, false);
    if (marks) sink.write(mark);
    for (const auto& frame : frames) {
      load(frame);
      presenter.present_now();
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
