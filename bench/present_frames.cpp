// SPDX-License-Identifier: MIT
// present-frames FILE [--marks] [--greedy | --ordered | --floor | --fixed-256]:
// presents every frame of a frame file through the program's presenter,
// for the terminal TERM names (with COLORTERM, and a multiplexer's own
// rules inside one), and writes the bytes the terminal would receive to
// standard output; with --marks an APC marker (ESC _ f ESC \) stands
// before the first frame and after each. --greedy presents them through
// the greedy reference instead (greedy_encoder.hpp); --ordered and --floor
// send nothing and count the shortest path in reading order
// (ordered_encoder.hpp) and the proven floor under any encoder's bytes
// (bytes_floor.hpp); --fixed-256 sends every adapter colour as the fixed
// entry of 256 nearest its RGB, for comparing with the ANSI ones.
// On a terminal it switches output processing off for the run, as the
// program does, so that what the terminal shows and the bytes counted are
// the program's. It reports the frames, the bytes and the CPU time spent
// past the first frame on standard error, with the bytes past it.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/bytes_floor.hpp"
#include "bench/fixed_colours.hpp"
#include "bench/frames.hpp"
#include "bench/greedy_encoder.hpp"
#include "bench/ordered_encoder.hpp"
#include "bench/process_cpu.hpp"
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/terminal/presenter.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/tty.hpp>

namespace {

class StdoutSink final : public vantwin::platform::ByteSink {
 public:
  void write(std::string_view bytes) override { vantwin::platform::tty::write_all(STDOUT_FILENO, bytes); }
};

// The presenter's bytes counted on their way out (the marks go around it).
class CountingSink final : public vantwin::platform::ByteSink {
 public:
  explicit CountingSink(ByteSink& out) : out_(out) {}
  void write(std::string_view bytes) override {
    count += bytes.size();
    out_.write(bytes);
  }
  std::uint64_t count = 0;

 private:
  ByteSink& out_;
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

struct Options {
  const char* file = nullptr;
  bool marks = false, greedy = false, floor = false, ordered = false, fixed_256 = false;
};

constexpr std::pair<std::string_view, bool Options::*> flags[] = {{"--marks", &Options::marks},
                                                                  {"--greedy", &Options::greedy},
                                                                  {"--floor", &Options::floor},
                                                                  {"--ordered", &Options::ordered},
                                                                  {"--fixed-256", &Options::fixed_256}};

std::optional<Options> options(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Options o;
  o.file = argv[1];
  for (int i = 2; i < argc; ++i) {
    const auto flag =
        std::find_if(std::begin(flags), std::end(flags), [&](const auto& f) { return f.first == argv[i]; });
    if (flag == std::end(flags)) return std::nullopt;
    o.*flag->second = true;
  }
  if (o.greedy + o.floor + o.ordered + o.fixed_256 > 1) return std::nullopt;
  return o;
}

// Each frame to the sink through `show`, the marks around; the CPU time
// past the first frame, in milliseconds.
// `bytes` tells what has been sent so far; `first_bytes` is set to what the
// first frame took.
template <typename Show, typename Bytes>
double present_all(const std::vector<vantwin::platform::Page>& frames, bool marks, StdoutSink& sink, Show show,
                   Bytes bytes, std::uint64_t& first_bytes) {
  if (marks) sink.write(mark);
  double first = bench::process_cpu_ms();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    show(frames[i]);
    if (marks) sink.write(mark);
    if (i == 0) {
      first = bench::process_cpu_ms();
      first_bytes = bytes();
    }
  }
  return bench::process_cpu_ms() - first;
}

int main(int argc, char** argv) {
  const auto o = options(argc, argv);
  if (!o) {
    std::fprintf(stderr, "usage: present-frames FILE [--marks] [--greedy | --ordered | --floor | --fixed-256]\n");
    return 2;
  }
  try {
    const auto frames = bench::read_frames(o->file);
    vantwin::platform::TerminalCaps caps =
        vantwin::platform::caps_for(vantwin::platform::surroundings_from_environment());
    if (!caps.addressable()) {
      std::fprintf(stderr, "present-frames: %s has no cursor addressing\n", caps.source.c_str());
      return 2;
    }
    if (o->fixed_256) bench::use_fixed_256(caps);
    const auto size = vantwin::platform::tty::size(STDOUT_FILENO).value_or(vantwin::platform::TerminalSize{});
    ProgramOutputMode output_mode;
    StdoutSink sink;
    std::uint64_t bytes = 0, first_bytes = 0;
    double cpu = 0;
    if (o->ordered) {
      bench::OrderedEncoder ordered(caps);
      cpu = present_all(
          frames, false, sink, [&](const vantwin::platform::Page& frame) { bytes += ordered.update(frame); },
          [&] { return bytes; }, first_bytes);
    } else if (o->floor) {
      bench::BytesFloor floor(caps);
      cpu = present_all(
          frames, false, sink, [&](const vantwin::platform::Page& frame) { bytes += floor.update(frame); },
          [&] { return bytes; }, first_bytes);
    } else if (o->greedy) {
      bench::GreedyEncoder greedy(caps);
      std::string out;
      cpu = present_all(
          frames, o->marks, sink,
          [&](const vantwin::platform::Page& frame) {
            out.clear();
            greedy.update(frame, out);
            sink.write(out);
            bytes += out.size();
          },
          [&] { return bytes; }, first_bytes);
    } else {
      CountingSink counted(sink);
      vantwin::platform::Presenter presenter(vantwin::platform::adapter(), vantwin::platform::console(), counted, caps,
                                             size);
      cpu = present_all(
          frames, o->marks, sink,
          [&](const vantwin::platform::Page& frame) {
            load(frame);
            presenter.present();
          },
          [&] { return counted.count; }, first_bytes);
      bytes = counted.count;
    }
    std::fprintf(stderr, "frames=%zu bytes=%llu past_first_bytes=%llu past_first_cpu_ms=%.3f\n", frames.size(),
                 static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(bytes - first_bytes), cpu);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "present-frames: %s\n", e.what());
    return 1;
  }
  return 0;
}
