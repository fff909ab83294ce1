#include "platform/rtl/stopwatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/stopwatch_testing.h"

namespace {

struct TTicksCase {
  std::uint64_t Frequency;
  std::uint64_t Ticks;
  std::int64_t Milliseconds;
};

TEST(Stopwatch, TicksToMillisecondsTruncatesForEveryFrequency) {
  constexpr std::uint64_t Max64 = std::numeric_limits<std::uint64_t>::max();
  const TTicksCase Cases[] = {
      {10'000'000, 129'000, 12},  // 12.9 ms reads 12
      {10'000'000, 128'999, 12},
      {10'000'000, 9'999, 0},   // under a millisecond
      {3'579'545, 46'176, 12},  // the ACPI timer
      {3'579'545, 1, 0},
      {3'579'545, 3'579'545ull * 86'400 * 365, 31'536'000'000},  // a year
      {1'000'000'000, 12'900'000, 12},
      {1'000'000'000, 999'999, 0},
      {1'000'000'000, Max64, 18'446'744'073'709},
      {2'400'000'000, 2'400'000'000ull * 86'400 * 365 * 10 + 2'399'999'999, 315'360'000'999},  // ten years
      {2'400'000'000, Max64, 7'686'143'364'045},
      {1'000, 12, 12},                                           // the millisecond tick fallback
      {1'000, Max64, std::numeric_limits<std::int64_t>::max()},  // saturates
      {Max64, Max64 - 1, 999},                                   // the largest frequency
      {Max64, Max64, 1'000},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(C.Milliseconds, TStopwatch::TicksToMilliseconds(C.Ticks, C.Frequency))
        << "frequency " << C.Frequency << ", ticks " << C.Ticks;
}

// On the system's clock. The sleeps cannot fail it on a slow or loaded machine:
// the first may only last longer (no upper bound is checked), and the second can
// only hide a stopwatch that advances after its stop, which the counter's cases
// below catch whatever the speed.
TEST(Stopwatch, MeasuresOnlyBetweenStartAndStop) {
  TStopwatch S = TStopwatch::Create();
  EXPECT_FALSE(S.IsRunning());
  EXPECT_EQ(0, S.ElapsedMilliseconds());
  S.Start();
  EXPECT_TRUE(S.IsRunning());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  S.Stop();
  EXPECT_FALSE(S.IsRunning());
  const std::int64_t Elapsed = S.ElapsedMilliseconds();
  EXPECT_GE(Elapsed, 25);  // a sleep may end a little early on a coarse system timer
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Elapsed, S.ElapsedMilliseconds()) << "a stopped stopwatch must not advance";
}

// Stopwatches on a counter that the test moves: 4000 counts a second, a
// frequency no system clock has, so that a stopwatch that took the system's
// frequency for the counter's reads other times.
class StopwatchOnACounter : public ::testing::Test {
protected:
  static constexpr std::uint64_t Frequency = 4000;

  void SetUp() override {
    FPrevious = StopwatchTesting::SetCounter({Frequency, [this] { return Now; }});
  }
  void TearDown() override { StopwatchTesting::SetCounter(std::move(FPrevious)); }

  std::uint64_t Now = 0;

private:
  StopwatchTesting::TCounter FPrevious;
};

// Each case starts, stops and reads one stopwatch at the counter readings given.
TEST_F(StopwatchOnACounter, AddsEveryIntervalAndTheRunningOne) {
  enum TAction { Start, Stop, Read };
  struct TStep {
    TAction Action;
    std::uint64_t At;
    std::int64_t Milliseconds = 0;  // what Read expects
  };
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
  };
  const TCase Cases[] = {
      {"never started", {{Read, 1000, 0}}},
      {"one interval", {{Start, 1000}, {Stop, 5000}, {Read, 5000, 1000}}},
      {"time after the stop does not count", {{Start, 0}, {Stop, 4000}, {Read, 400'000, 1000}}},
      {"running: the interval so far", {{Start, 100}, {Read, 4100, 1000}, {Read, 8100, 2000}}},
      {"two intervals", {{Start, 0}, {Stop, 4000}, {Start, 10'000}, {Stop, 12'000}, {Read, 50'000, 1500}}},
      {"three intervals, the first the longest",
       {{Start, 0},
        {Stop, 40'000},
        {Start, 50'000},
        {Stop, 50'004},
        {Start, 60'000},
        {Stop, 60'004},
        {Read, 70'000, 10'002}}},
      {"an interval and the running one",
       {{Start, 0}, {Stop, 4000}, {Start, 8000}, {Read, 10'000, 1500}, {Stop, 12'000}, {Read, 20'000, 2000}}},
      {"fractions add up before they are truncated",
       {{Start, 0}, {Stop, 3}, {Start, 10}, {Stop, 13}, {Read, 20, 1}}},  // 0.75 ms twice
      {"a stop while stopped changes nothing", {{Start, 0}, {Stop, 4000}, {Stop, 8000}, {Read, 9000, 1000}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Now = 0;
    TStopwatch S = TStopwatch::Create();
    bool Running = false;
    for (const TStep& Step : C.Steps) {
      Now = Step.At;
      switch (Step.Action) {
        case Start:
          S.Start();
          Running = true;
          break;
        case Stop:
          S.Stop();
          Running = false;
          break;
        case Read:
          EXPECT_EQ(Step.Milliseconds, S.ElapsedMilliseconds()) << "at " << Step.At;
          break;
      }
      EXPECT_EQ(Running, S.IsRunning()) << "at " << Step.At;
    }
  }
}

}  // namespace
