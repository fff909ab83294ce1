#pragma once

// The calls a parallel loop made, per index, and the check that it made each once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/rtl/parallel.h"
#include "platform/rtl/thread_pool.h"

// Counts the calls per index and records the sender and the threads seen.
class TCoverage : public TObject {
public:
  TCoverage(int ALow, int AHigh)
      : Low(ALow), Counters(AHigh >= ALow ? static_cast<std::size_t>(std::int64_t{AHigh} - ALow + 1) : 0) {}

  void Iteration(TObject* Sender, int Index) {
    if (Sender != ExpectedSender) WrongSender.fetch_add(1);
    const std::int64_t Offset = std::int64_t{Index} - Low;
    if (Offset < 0 || Offset >= static_cast<std::int64_t>(Counters.size())) {
      OutOfRange.fetch_add(1);
      return;
    }
    Counters[static_cast<std::size_t>(Offset)].fetch_add(1, std::memory_order_relaxed);
    // By number, not address: a coverage made where an earlier one was must still
    // record the threads that recorded into that one.
    thread_local std::uint64_t Recorded = 0;
    if (Recorded != FId) {
      Recorded = FId;
      std::lock_guard Guard(ThreadsLock);
      Threads.insert(std::this_thread::get_id());
    }
  }

  // The indices that were called exactly Times times.
  std::size_t IndicesCalled(unsigned Times) const {
    std::size_t Count = 0;
    for (const auto& C : Counters) Count += C.load() == Times ? 1u : 0u;
    return Count;
  }

  const std::int64_t Low;
  std::vector<std::atomic<std::uint8_t>> Counters;
  TObject* ExpectedSender = nullptr;
  std::atomic<int> WrongSender{0};
  std::atomic<int> OutOfRange{0};
  std::mutex ThreadsLock;
  std::set<std::thread::id> Threads;

private:
  static std::uint64_t NextId() {
    static std::atomic<std::uint64_t> Last{0};
    return ++Last;
  }
  const std::uint64_t FId = NextId();
};

// Runs For over [Low, High] on Pool (the default pool when null) with the
// iterations of TCounted (TCoverage or a class derived from it, made from Low and
// High), and checks that every index was called exactly once, with Sender.
// Returns the threads the calls ran on.
template <class TCounted = TCoverage>
std::set<std::thread::id> ExpectEveryIndexOnce(int Low, int High, TObject* Sender, TThreadPool* Pool = nullptr) {
  auto Coverage = std::make_unique<TCounted>(Low, High);
  Coverage->ExpectedSender = Sender;
  const TIteratorEvent Event = TIteratorEvent::Of<&TCounted::Iteration>(Coverage.get());
  const TLoopResult Result =
      Pool ? TParallel::For(*Pool, Sender, Low, High, Event) : TParallel::For(Sender, Low, High, Event);
  EXPECT_TRUE(Result.Completed);
  EXPECT_FALSE(Result.LowestBreakIteration.has_value());
  EXPECT_EQ(0, Coverage->WrongSender.load());
  EXPECT_EQ(0, Coverage->OutOfRange.load());
  EXPECT_EQ(0u, Coverage->Counters.size() - Coverage->IndicesCalled(1))
      << "indices not called exactly once in [" << Low << ", " << High << "]";
  return Coverage->Threads;
}
