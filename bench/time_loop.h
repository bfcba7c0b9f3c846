#pragma once
// Seconds per iteration of a benchmark's loop, timed around the loop itself, so that a
// subject and its reference measured in the same run can be reported as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>

template <typename Body>
double TimeLoop(benchmark::State& state, Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / static_cast<double>(state.iterations());
}
