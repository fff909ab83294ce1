#pragma once

// A counter that stopwatches read in place of the system's clock: Read returns
// its count, Frequency counts per second. Empty in the program, which reads
// the system's clock; tests set it (stopwatch_testing.h).
#include <cstdint>
#include <functional>

struct TStopwatchCounter {
  std::uint64_t Frequency = 0;
  std::function<std::uint64_t()> Read;
};
TStopwatchCounter& StopwatchCounter();
