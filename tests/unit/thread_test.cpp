// Threads with a stack of a chosen size, and the pool's workers on theirs.
#include "platform/rtl/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/rtl/thread_pool.h"
#include "tests/support/probes.h"

namespace {

// The most a stack asked for with Size bytes may hold, well below the systems'
// defaults (8 MiB on Linux, the executable's 2 MiB on Windows): a reservation is
// rounded up to the system's unit (a page on Linux, 64 KiB on Windows); the C
// library on Linux may hand out a stack kept from an ended thread, up to four
// times as large; Wine reserves at least 1 MiB.
constexpr std::size_t MostFor(std::size_t Size) { return std::max<std::size_t>(4 * Size, 1024 * 1024) + 64 * 1024; }

TEST(Thread, RunsItsBodyOnAStackOfTheSizeAskedFor) {
  // Sizes that are whole pages, and sizes that are not: those are rounded up, to
  // at least what was asked for (above Wine's least of 1 MiB too).
  const std::size_t Sizes[] = {64 * 1024,       200 * 1024,        TThreadPool::WorkerStackSize,
                               64 * 1024 + 1,   100'000,           200 * 1024 - 1,
                               1024 * 1024 + 1, 1024 * 1024 + 4095};
  for (const std::size_t Size : Sizes) {
    SCOPED_TRACE(Size);
    std::size_t Seen = 0;
    TThread Thread = TThread::Start([&Seen] { Seen = CurrentThreadStackSize(); }, Size);
    EXPECT_TRUE(Thread.Joinable());
    Thread.Join();
    EXPECT_FALSE(Thread.Joinable());
    EXPECT_GE(Seen, Size);
    EXPECT_LE(Seen, MostFor(Size));
  }
  // Below the system's least, the least.
  bool Ran = false;
  TThread Tiny = TThread::Start([&Ran] { Ran = true; }, 1);
  Tiny.Join();
  EXPECT_TRUE(Ran);
}

TEST(Thread, OneTheSystemCannotStartRaisesAndItsBodyNeverRuns) {
  // More address space than a process has, on either platform.
  const std::size_t TooLarge = std::numeric_limits<std::size_t>::max() / 2;
  auto Held = std::make_shared<int>(0);
  bool Ran = false;
  try {
    TThread Thread = TThread::Start([Held, &Ran] { Ran = true; }, TooLarge);
    Thread.Join();
    ADD_FAILURE() << "a thread started with a stack of " << TooLarge << " bytes";
  } catch (const std::system_error& E) {
    EXPECT_NE(0, E.code().value());
  }
  EXPECT_FALSE(Ran);
  EXPECT_EQ(1, Held.use_count()) << "the body was kept";
}

// A thread's stack goes with it, so that a pool that failed to start leaves the
// address space as it was (under a limit, the error box needs it).
TEST(Thread, AJoinedThreadGivesItsStackBack) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "under ThreadSanitizer the C library maps and keeps the stacks";
#endif
  constexpr std::size_t Size = 16 * 1024 * 1024;
  // The first thread to free memory makes the C library map an arena for threads
  // (64 MiB on Linux), which it keeps: one thread first, with a stack too small to
  // serve the ones below if it were kept, so that the arena is there.
  TThread First = TThread::Start([] {}, 64 * 1024);
  First.Join();
  for (int Round = 0; Round < 3; ++Round) {
    SCOPED_TRACE(Round);
    const std::size_t Before = MappedAddressSpace();
    if (Before == 0) GTEST_SKIP() << "the system frees a thread's stack itself";
    TThread Thread = TThread::Start([] {}, Size);
    Thread.Join();
    EXPECT_LT(MappedAddressSpace(), Before + Size / 2) << "the stack stayed mapped";
  }
}

// What Measure says on each worker a job ran on.
template <std::size_t (*Measure)()>
class TOnEachWorker final : public TThreadPool::TJob {
public:
  void Run() override {
    const std::size_t Value = Measure();
    std::lock_guard Guard(FLock);
    Values.push_back(Value);
  }
  std::vector<std::size_t> Values;

private:
  std::mutex FLock;
};

TEST(ThreadPool, WorkersRunOnTheirOwnSmallStack) {
  TThreadPool Pool(3);
  TOnEachWorker<&CurrentThreadStackSize> Own, Default;
  Pool.RunOnAll(Own);
  TThreadPool::Default().RunOnAll(Default);
  EXPECT_EQ(3u, Own.Values.size());
  EXPECT_EQ(TThreadPool::Default().WorkerCount(), Default.Values.size());
  for (const auto* Job : {&Own, &Default})
    for (const std::size_t Size : Job->Values) {
      EXPECT_GE(Size, TThreadPool::WorkerStackSize);
      EXPECT_LE(Size, MostFor(TThreadPool::WorkerStackSize));
    }
}

// A worker whose iterations recurse too deep must fault at the bottom of its own
// stack, not write on over whatever lies below it: at least a page there that
// nothing may touch.
TEST(ThreadPool, EachWorkerHasAGuardBelowItsStack) {
  constexpr std::size_t Page = 4096;  // the least page of either system
  TThreadPool Pool(3);
  TOnEachWorker<&GuardBelowCurrentStack> Own, Default;
  Pool.RunOnAll(Own);
  TThreadPool::Default().RunOnAll(Default);
  EXPECT_EQ(3u, Own.Values.size());
  EXPECT_EQ(TThreadPool::Default().WorkerCount(), Default.Values.size());
  for (const auto* Job : {&Own, &Default})
    for (const std::size_t Guard : Job->Values) EXPECT_GE(Guard, Page) << "no guard below a worker's stack";
}

}  // namespace
