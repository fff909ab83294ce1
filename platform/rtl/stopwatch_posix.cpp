/*
 * Gives stopwatches a nanosecond count to subtract when no test counter is set.
 */
#include <time.h>

#include "platform/rtl/stopwatch.h"

// The monotonic clock, in nanoseconds.
TStopwatch::TClock TStopwatch::ReadSystemClock() { return TClock{1'000'000'000, true}; }

std::uint64_t TStopwatch::ReadSystemCounter(const TClock&) {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  // 2 s and 5 ns make 2000000005.
  return static_cast<std::uint64_t>(T.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(T.tv_nsec);
}
