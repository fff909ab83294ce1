#pragma once

#include <cstdint>
#include <functional>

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

  // A counter that stopwatches read in place of the system's clock: Read returns
  // its count, Frequency counts per second.
  struct TCounter {
    std::uint64_t Frequency = 0;
    std::function<std::uint64_t()> Read;
  };
  // For tests: stopwatches created from now on read Counter (the system's clock
  // again when its Read is empty), so that a test can say what time passes and
  // see when it is read. Call it on the thread that uses the stopwatches, while
  // none of them runs. Returns the previous counter.
  static TCounter SetCounter(TCounter Counter);

private:
  struct TClock {
    std::uint64_t Frequency = 1;  // counts per second
    bool HighResolution = false;  // the performance counter, or a millisecond tick
  };
  // The system's clock, provided per operating system.
  static TClock ReadSystemClock();
  static std::uint64_t ReadSystemCounter(const TClock& Clock);
  // The system's clock, or the counter a test set.
  static std::uint64_t ReadCounter(const TClock& Clock);

  TClock FClock;
  std::uint64_t FStartReading = 0;
  std::uint64_t FElapsedTicks = 0;
  bool FRunning = false;
};
