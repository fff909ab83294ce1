#pragma once

// The benchmark's settings, from its environment variables and command line, and
// how it stops when something is wrong.
#include <cstdint>
#include <string>
#include <vector>

#include "main_window/main_window.h"

namespace ParallelBench {

constexpr int DefaultRounds = 15;
// --until looks at the intervals from this many rounds on.
constexpr int MinRoundsForInterval = 5;

// Prints "parallel_bench: Message" to stderr and ends the program with EXIT_FAILURE.
[[noreturn]] void Fail(const std::string& Message);

struct TSettings {
  int Rounds = DefaultRounds;
  double Until = 0;    // stop when every interval is within ±Until (a fraction); 0: fixed rounds
  int MaxRounds = 60;  // the most rounds --until runs
  int SequentialRounds = 3;
  std::uint32_t Max = MaxNumber;
  int OmpChunk = 1024;            // THandOut's full chunk at the full range
  std::vector<unsigned> Threads;  // empty: the default pool's worker count, no sweep
  std::vector<std::string> Variants = {"OurParallelFor", "OpenMP", "oneTBB"};
  int Probe = 0;        // loops per engine to probe instead of timing rounds
  int GapMs = 100;      // the pause before each timed run
  std::string Against;  // a chosen variant that the table also divides every variant by; empty for none
  std::string Csv = "parallel_bench.csv", Svg = "parallel_bench.svg";
};

// MORVANE_BENCH_ROUNDS, MORVANE_BENCH_MAX and MORVANE_BENCH_OMP_CHUNK first, then
// the options of the command line over them. --help prints the usage and ends the
// program; anything unknown or out of range ends it through Fail.
TSettings ReadSettings(int argc, char** argv);

}  // namespace ParallelBench
