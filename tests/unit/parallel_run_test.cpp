// The parallel run's iteration on the real pool over a shorter range, so that it
// also runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include "main_window/main_window.h"
#include "platform/rtl/parallel.h"

namespace {

TEST(ParallelRun, SharedCounterSeesEveryPrimeOnce) {
  TfrmMain Window(nullptr);
  for (int Round = 0; Round < 3; ++Round) {
    Window.PrimesFound = 0;
    TParallel::For(nullptr, 1, 1'000'000, TIteratorEvent::Of<&TfrmMain::ParallelIteration>(&Window));
    EXPECT_EQ(78'498u, Window.PrimesFound) << "round " << Round;
  }
}

TEST(ParallelRun, AnIterationCountsOnlyPrimes) {
  TfrmMain Window(nullptr);
  for (int Index : {1, 2, 3, 4, 9, 25, 47, 49}) Window.ParallelIteration(nullptr, Index);
  EXPECT_EQ(3u, Window.PrimesFound);  // 2, 3 and 47
}

}  // namespace
