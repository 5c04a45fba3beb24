// Bytes and time per frame of the presenter on the shared frame files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/frames.hpp"
#include "platform/terminal/encoder.hpp"

namespace {

std::string frames_dir() {
  const char* dir = std::getenv("FRAMES_DIR");
  return dir != nullptr ? dir : "../shared/bench";
}

void present_file(benchmark::State& state, const std::string& name) {
  const auto frames = bench::read_frames(frames_dir() + "/" + name);
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    platform::Encoder encoder;
    bytes = 0;
    for (const auto& frame : frames) {
      out.clear();
      encoder.update(frame, out);
      bytes += out.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(frames.size());
  state.counters["frame_time"] = benchmark::Counter(
      static_cast<double>(frames.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(present_file, startup, std::string("startup.frames"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(present_file, startup_passes, std::string("startup-passes.frames"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(present_file, churn, std::string("churn.frames"))->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
