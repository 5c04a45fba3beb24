// SPDX-License-Identifier: MIT
// Bytes and time per frame of the presenter, for every frame file in the
// directories of FRAMES_DIRS: NAME=DIR entries, colon-separated, and the
// allocations of a warm encoder (one that has presented the file once)
// presenting it again. The terminal is TERM's entry (xterm-256color when
// unset).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/frames.hpp"
#include <vantwin/platform/terminal/encoder.hpp>

// Every allocation counted, for the warm encoder's figure.
std::atomic<std::size_t> allocations{0};

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The terminal measured: TERM's, xterm-256color when unset.
// One snapshot, shared by every encoder as a session's presenter shares it
// (its strings expanded once).
const vantwin::platform::CapsSnapshot& measured_terminal() {
  static const vantwin::platform::CapsSnapshot caps = [] {
    const char* term = std::getenv("TERM");
    return vantwin::platform::CapsSnapshot(vantwin::platform::caps_for(
        term != nullptr ? term : "xterm-256color", nullptr, vantwin::platform::Multiplexer::none));
  }();
  return caps;
}

// What presenting the frames again costs in allocations, once the encoder
// and its output buffer are warm.
std::size_t warm_allocations(const std::vector<vantwin::platform::Page>& frames) {
  vantwin::platform::Encoder encoder(measured_terminal(), vantwin::platform::TerminalSize{});
  std::string out;
  for (int pass = 0; pass < 2; ++pass) {
    encoder.invalidate();
    const std::size_t before = allocations;
    for (const auto& frame : frames) {
      out.clear();
      encoder.update(frame, out);
    }
    if (pass == 1) return allocations - before;
  }
  return 0;
}

void present_file(benchmark::State& state, const std::vector<vantwin::platform::Page>& frames) {
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    vantwin::platform::Encoder encoder(measured_terminal(), vantwin::platform::TerminalSize{});
    bytes = 0;
    for (const auto& frame : frames) {
      out.clear();
      encoder.update(frame, out);
      bytes += out.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["warm_allocs"] = static_cast<double>(warm_allocations(frames));
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(frames.size());
  state.counters["frame_time"] = benchmark::Counter(
      static_cast<double>(frames.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Two pages apart in `percent` of their cells (spread evenly, from a fixed
// seed): letters in every colour, and blanks among them one in five where
// `blanks` (then a clear to the commonest background may be shorter than
// painting over, and is tried too).
std::array<vantwin::platform::Page, 2> pages_apart(int percent, bool blanks) {
  std::array<vantwin::platform::Page, 2> pages{};
  std::uint32_t seed = 12345;
  auto random = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  auto cell = [&](vantwin::platform::Page& page, std::size_t i) {
    const auto n = random();
    page.cells[2 * i] = static_cast<std::uint8_t>(blanks && n % 5 == 0 ? ' ' : 'A' + n % 26);
    page.cells[2 * i + 1] = static_cast<std::uint8_t>((n >> 5) & 0x7F);
  };
  for (std::size_t i = 0; i < vantwin::platform::page_cells; ++i) cell(pages[0], i);
  pages[1] = pages[0];
  const std::size_t changed = vantwin::platform::page_cells * static_cast<std::size_t>(percent) / 100;
  for (std::size_t k = 0; k < changed; ++k) {
    const std::size_t i = k * vantwin::platform::page_cells / changed;
    do cell(pages[1], i);
    while (pages[1].cells[2 * i] == pages[0].cells[2 * i] && pages[1].cells[2 * i + 1] == pages[0].cells[2 * i + 1]);
  }
  return pages;
}

// One present, at a terminal's size and a share of the cells changed: the
// work is to be in proportion to the change and the same at any size.
void present_scale(benchmark::State& state) {
  const vantwin::platform::TerminalSize size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  const auto pages = pages_apart(static_cast<int>(state.range(2)), state.range(3) != 0);
  vantwin::platform::Encoder encoder(measured_terminal(), size);
  std::string out;
  encoder.update(pages[0], out);
  std::size_t bytes = 0, presents = 0;
  for (auto _ : state) {
    out.clear();
    encoder.update(pages[++presents % 2], out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/present"] = static_cast<double>(bytes) / static_cast<double>(presents);
}

void register_scale() {
  for (const int blanks : {0, 1})
    for (const auto& [columns, rows] : {std::pair{80, 25}, {81, 25}, {132, 50}, {300, 100}})
      for (const int percent : {0, 1, 10, 100})
        benchmark::RegisterBenchmark("scale", present_scale)
            ->Args({columns, rows, percent, blanks})
            ->ArgNames({"columns", "rows", "changed%", "blanks"})
            ->Unit(benchmark::kMicrosecond);
}

// Each directory's frame files, as NAME/FILE.
void register_frame_files() {
  const char* dirs = std::getenv("FRAMES_DIRS");
  std::stringstream list(dirs != nullptr ? dirs : "");
  std::string entry;
  while (std::getline(list, entry, ':')) {
    const auto equals = entry.find('=');
    const std::string label = entry.substr(0, equals);
    const std::string dir = equals == std::string::npos ? entry : entry.substr(equals + 1);
    if (!std::filesystem::is_directory(dir)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& found : std::filesystem::directory_iterator(dir))
      if (found.path().extension() == ".frames") files.push_back(found.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      const std::string name = label + "/" + file.stem().string();
      benchmark::RegisterBenchmark(name.c_str(), present_file, bench::read_frames(file.string()))
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  register_frame_files();
  register_scale();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
