// SPDX-License-Identifier: MIT
// What describing the terminal costs at the start and at the answers, in
// time and allocations: the start's description (the entry read once
// before), what is made ahead of the answers beside it, and a description
// from answers that change it, made afresh against chosen among the pieces
// made ahead. The entry is TERM's (xterm-256color when unset).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include <vantwin/platform/terminal/describer.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>

std::atomic<std::size_t> allocations{0};

// The replaced new and delete are malloc and free: GCC, inlining them
// into a shared_ptr's, takes the pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vantwin::platform;

Surroundings measured_surroundings() {
  const char* term = std::getenv("TERM");
  return surroundings_for(term != nullptr ? term : "xterm-256color", nullptr, Multiplexer::none);
}

const ChosenEntry& measured_entry() {
  static const ChosenEntry chosen = chosen_entry(measured_surroundings());
  return chosen;
}

// The answers of terminals whose rules read them.
Surroundings answered(int which) {
  Surroundings where = measured_surroundings();
  Reported& r = where.reported;
  r.answered = true;
  switch (which) {
    case 0:  // xterm 379: its version, brown's entries of its palette
      r.version = "XTerm(379)";
      r.palette[3] = Rgb{0xcd, 0xcd, 0};
      r.palette[130] = Rgb{0xaf, 0x5f, 0};
      break;
    case 1: r.secondary = "1;115;0"; break;  // konsole
    case 2: r.version = "kitty(0.26.5)"; break;
    default: r.secondary = "0;136;0"; break;  // PuTTY
  }
  return where;
}
const char* const answer_names[] = {"xterm", "konsole", "kitty", "PuTTY"};

void count(benchmark::State& state, std::size_t before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                benchmark::Counter::kAvgIterations);
}

// The start's description, as the session makes it.
void start_description(benchmark::State& state) {
  const Surroundings where = measured_surroundings();
  const std::size_t before = allocations;
  for (auto _ : state) benchmark::DoNotOptimize(caps_for(where, measured_entry()));
  count(state, before);
}

// What the start makes besides, ahead of the answers: every piece they
// can choose, and room for the two descriptions they can make (the
// start's description given, as the session gives it).
void made_ahead(benchmark::State& state) {
  const Surroundings where = measured_surroundings();
  const TerminalCaps first = caps_for(where, measured_entry());
  const std::size_t before = allocations;
  for (auto _ : state) {
    Describer describer(measured_entry(), where, &first);
    auto deadline = std::make_shared<TerminalCaps>(describer.room());
    auto late = std::make_shared<TerminalCaps>(describer.room());
    benchmark::DoNotOptimize(late.get());
  }
  count(state, before);
}

// A description from answers that change it, made afresh.
void afresh(benchmark::State& state) {
  const Surroundings where = answered(static_cast<int>(state.range(0)));
  state.SetLabel(answer_names[state.range(0)]);
  const std::size_t before = allocations;
  for (auto _ : state) benchmark::DoNotOptimize(caps_for(where, measured_entry()));
  count(state, before);
}

// The same chosen among the pieces made ahead, into room made ahead.
void chosen_ahead(benchmark::State& state) {
  const Surroundings where = answered(static_cast<int>(state.range(0)));
  state.SetLabel(answer_names[state.range(0)]);
  Describer describer(measured_entry(), measured_surroundings());
  TerminalCaps room = describer.room();
  const std::size_t before = allocations;
  for (auto _ : state) {
    describer.describe_into(where, room);
    benchmark::DoNotOptimize(room.colour_mode);
  }
  count(state, before);
}

}  // namespace

BENCHMARK(start_description)->Unit(benchmark::kMicrosecond);
BENCHMARK(made_ahead)->Unit(benchmark::kMicrosecond);
BENCHMARK(afresh)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(chosen_ahead)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
