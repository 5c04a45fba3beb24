// SPDX-License-Identifier: MIT
// ncurses-frames FILE [--first-only]: the same frames as present-frames,
// presented by ncurses (newterm on the terminal of standard output,
// use_default_colors, one refresh a frame), for measuring side by side. It
// reports the CPU time spent past the first frame on standard error. With
// --first-only it presents the first frame alone: what it sends then is its
// set-up, the first frame and its teardown, to be taken from a whole run's
// bytes for those past the first frame.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string_view>
#include <algorithm>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "bench/frames.hpp"
#include "bench/process_cpu.hpp"
#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/terminal/palette.hpp>

namespace {

short pair_for(int attr) { return static_cast<short>(1 + (attr & 15) * 8 + ((attr >> 4) & 7)); }

}  // namespace

int main(int argc, char** argv) {
  const bool first_only = argc == 3 && std::string_view(argv[2]) == "--first-only";
  if (argc != 2 && !first_only) {
    std::fprintf(stderr, "usage: ncurses-frames FILE [--first-only]\n");
    return 2;
  }
  try {
    auto frames = bench::read_frames(argv[1]);
    if (first_only) frames.resize(std::min<std::size_t>(frames.size(), 1));
    std::setlocale(LC_ALL, "C.UTF-8");
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) return 1;
    start_color();
    use_default_colors();
    for (int fg = 0; fg < 16; ++fg)
      for (int bg = 0; bg < 8; ++bg)
        init_pair(pair_for(fg | bg << 4), static_cast<short>(vantwin::platform::ansi_colour(fg)),
                  static_cast<short>(vantwin::platform::ansi_colour(bg)));
    double first = bench::process_cpu_ms();
    for (const auto& frame : frames) {
      for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
          const auto i = static_cast<std::size_t>(2 * (r * 80 + c));
          const int attr = frame.cells[i + 1];
          const wchar_t glyph[2] = {static_cast<wchar_t>(vantwin::platform::cp437_to_unicode(frame.cells[i])), 0};
          cchar_t cell;
          setcchar(&cell, glyph, (attr & 0x80) != 0 ? A_BLINK : A_NORMAL, pair_for(attr), nullptr);
          mvadd_wch(r, c, &cell);
        }
      curs_set(frame.cursor_visible ? 1 : 0);
      move(frame.cursor_row - 1, frame.cursor_column - 1);
      refresh();
      if (&frame == &frames.front()) first = bench::process_cpu_ms();
    }
    const double past_first = bench::process_cpu_ms() - first;
    endwin();
    delscreen(screen);
    std::fprintf(stderr, "frames=%zu past_first_cpu_ms=%.3f\n", frames.size(), past_first);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ncurses-frames: %s\n", e.what());
    return 1;
  }
  return 0;
}
