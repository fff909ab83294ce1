// The runs' loops: which numbers each tests, and how the parallel run calls
// the parallel loop. Neither 1 nor MaxNumber is prime, and MaxNumber - 1 is
// not either, so the count alone does not tell a loop that skips them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "main_window/main_window.h"

namespace {

// The plain run tests each number of 1..MaxNumber once, in order; its count is
// of those the test held for.
TEST(RunLoops, ThePlainRunTestsEveryNumberFromOneToMaxNumberInOrder) {
  std::uint32_t Calls = 0, First = 0, Last = 0, OutOfOrder = 0;
  const std::uint32_t Count = TfrmMain::CountPlainly([&](std::uint32_t N) {
    if (Calls++ == 0) First = N;
    if (Calls > 1 && N != Last + 1) ++OutOfOrder;
    Last = N;
    return N == 1 || N == MaxNumber;  // only the ends count
  });
  EXPECT_EQ(1u, First);
  EXPECT_EQ(MaxNumber, Last);
  EXPECT_EQ(MaxNumber, Calls);
  EXPECT_EQ(0u, OutOfOrder);
  EXPECT_EQ(2u, Count) << "the count is not of the numbers the test held for";
}

// A parallel loop that notes its arguments and calls the event on this thread
// for the indices of Called that lie in its range.
struct TRecordingFor {
  static inline std::vector<TObject*> Senders;
  static inline std::vector<std::pair<int, int>> Ranges;
  static inline std::vector<int> Called;
  static TLoopResult For(TObject* Sender, int Low, int High, TIteratorEvent Event) {
    Senders.push_back(Sender);
    Ranges.emplace_back(Low, High);
    for (const int I : Called)
      if (I >= Low && I <= High) Event(Sender, I);
    return {.Completed = true, .LowestBreakIteration = std::nullopt};
  }
};

// The parallel run gives the parallel loop no sender and 1..MaxNumber, and
// binds each index to the window's iteration. (That each run counts from zero
// holds Runs.EachRunAppendsALineThatTimesItsWholeLoopAndAllReportTheSameCount.)
TEST(RunLoops, TheParallelRunLoopsFromOneToMaxNumberWithNoSender) {
  TfrmMain Window(nullptr);
  // 2, 3 and 5 are prime; the ends are not.
  TRecordingFor::Called = {1, 2, 3, 4, 5, static_cast<int>(MaxNumber) - 1, static_cast<int>(MaxNumber)};
  TRecordingFor::Senders.clear();
  TRecordingFor::Ranges.clear();
  EXPECT_EQ(3u, Window.CountInParallel(&TRecordingFor::For));
  ASSERT_EQ(1u, TRecordingFor::Ranges.size()) << "one loop per run";
  EXPECT_EQ(nullptr, TRecordingFor::Senders[0]);
  EXPECT_EQ(1, TRecordingFor::Ranges[0].first);
  EXPECT_EQ(static_cast<int>(MaxNumber), TRecordingFor::Ranges[0].second);
  EXPECT_EQ(3u, Window.PrimesFound);
}

}  // namespace
