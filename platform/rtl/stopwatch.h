#pragma once

#include <cstdint>

// The high-resolution stopwatch, a small value. Create, Start, Stop, then read.
class TStopwatch {
public:
  // A stopwatch with zero elapsed time, not running. Reads the clock's frequency.
  static TStopwatch Create();

  // Records the current counter reading; the stopwatch runs.
  void Start();
  // Adds the time since Start to the elapsed total; the stopwatch stops.
  void Stop();
  bool IsRunning() const { return FRunning; }

  // The elapsed total in whole milliseconds, truncated; includes the current
  // interval while the stopwatch runs.
  std::int64_t ElapsedMilliseconds() const;

  // Whole milliseconds in Ticks counts of a clock of Frequency counts per second:
  // first whole 100-nanosecond units, then those divided by 10000, both truncated.
  // Exact for every 64-bit count and frequency; saturates at the largest value
  // (an interval of some 290 million years).
  static std::int64_t TicksToMilliseconds(std::uint64_t Ticks, std::uint64_t Frequency);

private:
  struct TClock {
    std::uint64_t Frequency = 1;  // counts per second
    bool HighResolution = false;  // the performance counter, or a millisecond tick
  };
  // The system's clock, provided per operating system.
  static TClock ReadSystemClock();
  static std::uint64_t ReadSystemCounter(const TClock& Clock);
  // The system's clock, or the counter set in its place (stopwatch_counter.h).
  static std::uint64_t ReadCounter(const TClock& Clock);

  TClock FClock;
  std::uint64_t FStartReading = 0;
  std::uint64_t FElapsedTicks = 0;
  bool FRunning = false;
};
