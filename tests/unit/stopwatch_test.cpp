#include "platform/rtl/stopwatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

namespace {

struct TTicksCase {
  std::uint64_t Frequency;
  std::uint64_t Ticks;
  std::int64_t Milliseconds;
};

TEST(Stopwatch, TicksToMillisecondsTruncatesForEveryFrequency) {
  constexpr std::uint64_t Max64 = std::numeric_limits<std::uint64_t>::max();
  const TTicksCase Cases[] = {
      {10'000'000, 129'000, 12},            // 12.9 ms reads 12
      {10'000'000, 128'999, 12},
      {10'000'000, 9'999, 0},               // under a millisecond
      {3'579'545, 46'176, 12},              // the ACPI timer
      {3'579'545, 1, 0},
      {3'579'545, 3'579'545ull * 86'400 * 365, 31'536'000'000},  // a year
      {1'000'000'000, 12'900'000, 12},
      {1'000'000'000, 999'999, 0},
      {1'000'000'000, Max64, 18'446'744'073'709},
      {2'400'000'000, 2'400'000'000ull * 86'400 * 365 * 10 + 2'399'999'999, 315'360'000'999},  // ten years
      {2'400'000'000, Max64, 7'686'143'364'045},
      {1'000, 12, 12},                      // the millisecond tick fallback
      {1'000, Max64, std::numeric_limits<std::int64_t>::max()},  // saturates
      {Max64, Max64 - 1, 999},              // the largest frequency
      {Max64, Max64, 1'000},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(C.Milliseconds, TStopwatch::TicksToMilliseconds(C.Ticks, C.Frequency))
        << "frequency " << C.Frequency << ", ticks " << C.Ticks;
}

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

}  // namespace
