// The parallel loop: every index once, on the workers; the order of writes;
// failures; nested loops and loops on pools of a chosen size; the hand-out's edges.
#include "platform/rtl/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/hand_out.h"
#include "platform/rtl/parallel_testing.h"
#include "platform/rtl/thread_pool.h"
#include "tests/support/allowed_processors.h"
#include "tests/support/probes.h"
#include "tests/unit/parallel_coverage.h"

namespace {

TEST(ParallelFor, CallsEveryIndexExactlyOnce) {
  struct TRange {
    const char* Name;
    int Low, High;
  };
  const int Workers = static_cast<int>(TThreadPool::Default().WorkerCount());
  const TRange Ranges[] = {
      {"empty", 5, 4},
      {"empty, far apart", INT_MAX, INT_MIN},
      {"one index", 7, 7},
      {"fewer indices than threads", 1, Workers - 1},
      {"as many as threads", 0, Workers - 1},
      {"uneven remainder", 3, 3 + Workers * 1000 + 7},
      {"negative and positive", -500, 500},
      {"a million", 1, 1'000'000},
      {"top of the range", INT_MAX - 10'000, INT_MAX},
      {"bottom of the range", INT_MIN, INT_MIN + 10'000},
  };
  TObject Sender;
  for (const auto& R : Ranges) {
    SCOPED_TRACE(R.Name);
    ExpectEveryIndexOnce(R.Low, R.High, &Sender);
    ExpectEveryIndexOnce(R.Low, R.High, nullptr);
  }
}

TEST(ParallelFor, RunsOnSeveralWorkerThreadsNotTheCaller) {
  const std::set<std::thread::id> Threads = ExpectEveryIndexOnce(1, 2'000'000, nullptr);
  EXPECT_EQ(0u, Threads.count(std::this_thread::get_id()));
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(Threads.size(), 1u);
  }
}

// Plain fields: the loop's start and return must order them.
class TVisibility : public TObject {
public:
  void Iteration(TObject*, int Index) {
    if (Before != 42) Unseen.fetch_add(1);
    Written[static_cast<std::size_t>(Index)] = Index * 3 + 1;
  }
  int Before = 0;
  std::vector<int> Written = std::vector<int>(100'000, 0);
  std::atomic<int> Unseen{0};
};

TEST(ParallelFor, OrdersWritesBeforeTheCallsAndTheCallsBeforeTheReturn) {
  for (int Round = 0; Round < 20; ++Round) {
    TVisibility V;
    V.Before = 42;
    TParallel::For(nullptr, 0, 99'999, TIteratorEvent::Of<&TVisibility::Iteration>(&V));
    EXPECT_EQ(0, V.Unseen.load());
    std::size_t Missing = 0;
    for (int I = 0; I < 100'000; ++I) Missing += V.Written[static_cast<std::size_t>(I)] != I * 3 + 1 ? 1u : 0u;
    ASSERT_EQ(0u, Missing) << "round " << Round;
  }
}

// Notes, while it lives, when a loop whose call raised has stopped starting calls.
class TStopSeen {
public:
  TStopSeen() : FPrevious(ParallelTesting::SetFailureObserver([this] { FStopped.store(true); })) {}
  ~TStopSeen() { ParallelTesting::SetFailureObserver(std::move(FPrevious)); }
  TStopSeen(const TStopSeen&) = delete;
  TStopSeen& operator=(const TStopSeen&) = delete;

  // Returns once the loop starts no further call, however long the exception takes.
  void Wait() const {
    while (!FStopped.load()) std::this_thread::yield();
  }

private:
  std::atomic<bool> FStopped{false};
  ParallelTesting::TFailureObserver FPrevious;
};

// An iteration that raises at one index; a slow one at another.
class TFailing : public TObject {
public:
  void Iteration(TObject*, int Index) {
    Calls.fetch_add(1, std::memory_order_relaxed);
    if (Index == FailAt) {
      Raised.store(true);
      Throw(Index);
    }
    if (Index == SlowAt) {
      // Still running when the other call fails; must finish before For returns.
      // The failing call is another worker's, this one being busy; the bound only
      // ends the wait where a loop never makes it, and lets the test pass there.
      const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!Raised.load() && std::chrono::steady_clock::now() < Deadline) std::this_thread::yield();
      if (Raised.load()) Stop.Wait();
      // From here a loop that raised without waiting for this call would return.
      // The sleep gives it the time to: it can only hide such a loop, on a machine
      // too slow to return within it, and never fails one that waits.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      SlowFinished.store(true);
      return;
    }
    // Past the failing index, a call waits until the loop has stopped starting
    // calls: a hand-out that stops makes at most one such call on each other
    // worker, one that goes on makes them all, however slow the machine. The
    // failing index is always reached: the worker whose chunk holds it calls
    // the chunk's indices in order, and those before it do not wait.
    if (SlowAfterFailure && Index > FailAt) {
      CallsPastTheFailure.fetch_add(1);
      Stop.Wait();
    }
    // A little work, so that a hand-out that did not stop would be visible.
    volatile int Sink = 0;
    for (int Spin = 0; Spin < 200; ++Spin) Sink = Spin;
    static_cast<void>(Sink);
  }
  virtual void Throw(int Index) { throw Exception(Message(Index)); }
  static UnicodeString Message(int Index) {
    UnicodeString Text;
    Text.sprintf(u"iteration failed at %d ✗", Index);
    return Text;
  }

  int FailAt = -1, SlowAt = -1;
  bool SlowAfterFailure = false;
  std::atomic<long> Calls{0};
  std::atomic<long> CallsPastTheFailure{0};  // with SlowAfterFailure
  std::atomic<bool> Raised{false}, SlowFinished{false};
  TStopSeen Stop;
};

// Holds every worker but one inside a call until the call on the last one has
// raised, so that each of them is in the middle of its share when the failure
// comes; then counts the calls that start afterwards.
class TFailureWhileAllBusy : public TObject {
public:
  explicit TFailureWhileAllBusy(int AWorkers) : Workers(AWorkers) {}

  void Iteration(TObject*, int) {
    if (Raised.load()) {
      StartedAfterTheFailure.fetch_add(1);
      return;
    }
    // Until the failure, a worker in a call starts no other: the first Workers - 1
    // calls are on as many workers, and the next is on the last free one.
    if (Started.fetch_add(1) == Workers - 1) {
      Raised.store(true);
      throw Exception(u"failed while every worker was busy");
    }
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Raised.load()) {
      if (std::chrono::steady_clock::now() > Deadline) {
        NeverRaised.store(true);
        return;
      }
      std::this_thread::yield();
    }
    // The held calls return once the loop has learnt of the failure, however
    // long the exception takes to reach it.
    Stop.Wait();
  }

  const int Workers;
  std::atomic<int> Started{0};
  std::atomic<int> StartedAfterTheFailure{0};
  std::atomic<bool> Raised{false}, NeverRaised{false};
  TStopSeen Stop;
};

TEST(ParallelFor, NoCallStartsAfterAFailureButTheRunningOnesFinish) {
  const int Workers = static_cast<int>(TThreadPool::Default().WorkerCount());
  TFailureWhileAllBusy F(Workers);
  try {
    TParallel::For(nullptr, 0, 3'999'999, TIteratorEvent::Of<&TFailureWhileAllBusy::Iteration>(&F));
    ADD_FAILURE() << "For returned normally";
  } catch (const Exception& E) {
    EXPECT_EQ(UnicodeString(u"failed while every worker was busy"), E.Message);
  }
  ASSERT_FALSE(F.NeverRaised.load()) << "the loop never had a call running on each of its " << Workers << " workers";
  EXPECT_EQ(Workers, F.Started.load());
  EXPECT_EQ(0, F.StartedAfterTheFailure.load()) << "calls started after an iteration had raised";
}

// Two workers: the first call is held until the failure observer has been
// called; the second raises. The observer then waits until the held worker has
// either started another call or gone to sleep in its pool, its share done.
// A loop that calls the observer before its hand-out stops lets that worker go
// on to its next index meanwhile, on a machine of any speed; one that stops it
// first sends the worker to sleep.
class TObservedStop : public TObject {
public:
  TObservedStop()
      : FPrevious(ParallelTesting::SetFailureObserver([this] {
          Observed.store(true);
          while (StartedAfterTheObserver.load() == 0 && ThreadSleeps(HeldThread.load()) != true)
            std::this_thread::yield();
        })) {}
  ~TObservedStop() { ParallelTesting::SetFailureObserver(std::move(FPrevious)); }
  TObservedStop(const TObservedStop&) = delete;
  TObservedStop& operator=(const TObservedStop&) = delete;

  void Iteration(TObject*, int) {
    if (Observed.load()) {
      StartedAfterTheObserver.fetch_add(1);
      return;
    }
    if (Started.fetch_add(1) == 1) throw Exception(u"failed while the other worker was held");
    // The first call: the other worker is free, and takes the second.
    HeldThread.store(CurrentThreadNumber());
    while (!Observed.load()) std::this_thread::yield();
  }

  std::atomic<int> Started{0};
  std::atomic<bool> Observed{false};
  std::atomic<std::uint64_t> HeldThread{0};
  std::atomic<int> StartedAfterTheObserver{0};

private:
  ParallelTesting::TFailureObserver FPrevious;
};

TEST(ParallelFor, TheFailureObserverIsCalledOnceTheHandOutHasStopped) {
  if (!ThreadSleeps(CurrentThreadNumber()).has_value()) GTEST_SKIP() << "the system does not tell a thread's state";
  TThreadPool Pool(2);
  TObservedStop Loop;
  EXPECT_THROW(TParallel::For(Pool, nullptr, 0, 3'999'999, TIteratorEvent::Of<&TObservedStop::Iteration>(&Loop)),
               Exception);
  EXPECT_EQ(0, Loop.StartedAfterTheObserver.load()) << "calls started after the failure observer was called";
}

TEST(ParallelFor, WaitsForTheRunningCallsBeforeRaising) {
  TFailing F;
  F.SlowAt = 0;
  F.FailAt = 1;
  EXPECT_THROW(TParallel::For(nullptr, 0, 1, TIteratorEvent::Of<&TFailing::Iteration>(&F)), Exception);
  EXPECT_TRUE(F.SlowFinished.load());
}

TEST(ParallelFor, OtherThrownValuesBecomeAnExceptionWithTheirMessage) {
  struct TStd : TFailing {
    void Throw(int Index) override { throw std::runtime_error("out of range: " + std::to_string(Index)); }
  } S;
  S.FailAt = 17;
  try {
    TParallel::For(nullptr, 0, 1000, TIteratorEvent::Of<&TFailing::Iteration>(static_cast<TFailing*>(&S)));
    FAIL() << "For returned normally";
  } catch (const Exception& E) {
    EXPECT_EQ(UnicodeString(u"out of range: 17"), E.Message);
  }
  struct TInt : TFailing {
    void Throw(int) override { throw 5; }
  } I;
  I.FailAt = 3;
  EXPECT_THROW(TParallel::For(nullptr, 0, 1000, TIteratorEvent::Of<&TFailing::Iteration>(static_cast<TFailing*>(&I))),
               Exception);
}

// Loops started from inside iterations: one on Pools[1] from each call of a loop
// on Pools[0], one on Pools[2] from each call of those, and so on (nullptr for the
// default pool). Counts the calls of each level, and the calls of the nested
// loops that ran on another thread than the iteration that started their loop.
class TNested : public TObject {
public:
  explicit TNested(std::vector<TThreadPool*> APools) : Pools(std::move(APools)), Calls(Pools.size()) {}

  // 64 calls at the outer level, 100 in each nested loop.
  static long Width(std::size_t Level) { return Level == 0 ? 64 : 100; }

  void Start(std::size_t Level) {
    TLoop Loop(Level);
    const int High = static_cast<int>(Width(Level)) - 1;
    const TIteratorEvent Event = TIteratorEvent::Of<&TNested::Iteration>(this);
    if (TThreadPool* Pool = Pools[Level])
      TParallel::For(*Pool, &Loop, 0, High, Event);
    else
      TParallel::For(&Loop, 0, High, Event);
  }

  void Iteration(TObject* Sender, int) {
    const auto& Loop = *static_cast<const TLoop*>(Sender);
    Calls[Loop.Level].fetch_add(1);
    if (Loop.Level > 0 && std::this_thread::get_id() != Loop.StartedOn) Astray.fetch_add(1);
    if (Loop.Level + 1 < Pools.size()) Start(Loop.Level + 1);
  }

  const std::vector<TThreadPool*> Pools;
  std::vector<std::atomic<long>> Calls;
  std::atomic<long> Astray{0};

private:
  // The sender of one loop: its level, and the thread that started it.
  struct TLoop : TObject {
    explicit TLoop(std::size_t ALevel) : Level(ALevel) {}
    const std::size_t Level;
    const std::thread::id StartedOn = std::this_thread::get_id();
  };
};

// A worker never waits for a pool, its own or another (either could deadlock: see
// TThreadPool::RunOnAll), so a nested loop makes all its calls on the worker whose
// iteration started it, whichever pool it was started on.
TEST(ParallelFor, NestedLoopsRunOnTheWorkerThatStartsThemOnAnyPool) {
  TThreadPool A(3), B(2);
  TThreadPool* const DefaultPool = nullptr;
  struct TCase {
    const char* Name;
    std::vector<TThreadPool*> Pools;
  };
  const TCase Cases[] = {
      {"the default pool from the default pool", {DefaultPool, DefaultPool}},
      {"a chosen pool from the default pool", {DefaultPool, &A}},
      {"the default pool from a chosen pool", {&A, DefaultPool}},
      {"pool B from pool A", {&A, &B}},
      {"pool A from pool B from pool A", {&A, &B, &A}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNested N(C.Pools);
    N.Start(0);
    long Expected = 1;
    for (std::size_t Level = 0; Level < C.Pools.size(); ++Level) {
      Expected *= TNested::Width(Level);
      EXPECT_EQ(Expected, N.Calls[Level].load()) << "calls at level " << Level;
    }
    EXPECT_EQ(0, N.Astray.load()) << "calls of nested loops on another thread than the one that started them";
  }
}

// On a pool of a chosen size every index is called once too; on a pool of no
// workers the caller makes every call, and an iteration that raises stops it
// there and is raised again.
TEST(ParallelFor, OnAChosenPoolCallsEveryIndexOnceOnTheCallerWhenItHasNoWorkers) {
  struct TCase {
    const char* Name;
    unsigned Workers;
    int Low, High;
  };
  const TCase Cases[] = {
      {"no workers, one index", 0, 7, 7},
      {"no workers", 0, 1, 100'000},
      {"no workers, top of the range", 0, INT_MAX - 10'000, INT_MAX},
      {"one worker", 1, 1, 100'000},
      {"three workers", 3, -500, 100'000},
  };
  TObject Sender;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TThreadPool Pool(C.Workers);
    const std::set<std::thread::id> Threads = ExpectEveryIndexOnce(C.Low, C.High, &Sender, &Pool);
    if (C.Workers == 0) {
      EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, Threads);
    } else {
      EXPECT_EQ(0u, Threads.count(std::this_thread::get_id()));
      EXPECT_LE(Threads.size(), C.Workers);
    }
  }

  TThreadPool None(0);
  TFailing F;
  F.FailAt = 10;
  try {
    TParallel::For(None, nullptr, 0, 999, TIteratorEvent::Of<&TFailing::Iteration>(&F));
    ADD_FAILURE() << "For returned normally";
  } catch (const Exception& E) {
    EXPECT_EQ(TFailing::Message(10), E.Message);
  }
  EXPECT_EQ(11, F.Calls.load()) << "the calls up to the failing index, on the one thread, and no other";
}

TEST(ParallelFor, LoopsFromSeveralThreadsTakeTurns) {
  std::vector<std::thread> Callers;
  for (int T = 0; T < 4; ++T) Callers.emplace_back([] { ExpectEveryIndexOnce(0, 200'000, nullptr); });
  for (auto& C : Callers) C.join();
}

}  // namespace

// The hand-out's own edges: where the chunks change size, the end of the range,
// iterations of uneven cost, and failures while the other workers take chunks.
namespace {
namespace HandOutEdges {

int Workers() { return static_cast<int>(TThreadPool::Default().WorkerCount()); }

// The sizes at which the hand-out changes: the full chunk (a sixty-fourth of a
// worker's share, at most 1024) and the point where chunks start to shrink (16
// per worker of what is left).
TEST(ParallelForHandOut, CallsEveryIndexOnceWhereTheChunksChangeSize) {
  struct TRange {
    const char* Name;
    std::int64_t Count;
    bool AtTheTop;  // ending at INT_MAX
  };
  const std::int64_t W = Workers();
  const TRange Ranges[] = {
      {"one index, the highest", 1, true},
      {"one fewer than the workers", W - 1, false},
      {"one more than the workers", W + 1, false},
      {"just below where chunks shrink", W * 16 - 1, false},
      {"just above where chunks shrink", W * 16 + 1, false},
      {"chunks of 2 shrinking to 1", W * 64 * 2 + 3, true},
      {"full chunks of 1024, then shrinking", W * 64 * 1024 + 1023, false},
      {"full chunks up to INT_MAX", W * 64 * 1024 + 5, true},
  };
  for (const auto& R : Ranges) {
    SCOPED_TRACE(R.Name);
    const int Low = R.AtTheTop ? static_cast<int>(INT_MAX - R.Count + 1) : -3;
    ExpectEveryIndexOnce(Low, static_cast<int>(Low + R.Count - 1), nullptr);
  }
}

// The cost grows a hundredfold over the last tenth of the range, as the primes'
// does towards the top: the workers crowd the cursor for the last, small chunks.
class TUneven : public TCoverage {
public:
  TUneven(int ALow, int AHigh) : TCoverage(ALow, AHigh), SlowFrom(AHigh - (AHigh - ALow) / 10) {}
  void Iteration(TObject* Sender, int Index) {
    const int Spins = Index >= SlowFrom ? 2000 : 20;
    volatile int Sink = 0;
    for (int Spin = 0; Spin < Spins; ++Spin) Sink = Spin;
    static_cast<void>(Sink);
    TCoverage::Iteration(Sender, Index);
  }
  const int SlowFrom;
};

TEST(ParallelForHandOut, UnevenCostsStillCallEveryIndexOnce) {
  for (int Round = 0; Round < 5 && !HasFailure(); ++Round) {
    SCOPED_TRACE(Round);
    ExpectEveryIndexOnce<TUneven>(1, 150'000, nullptr);
  }
}

// A failure at the first index, inside the first chunk, in the middle, where the
// chunks have shrunk while the others crowd the cursor, and at the last index:
// raised on the caller, the hand-out stopped, no call after the return, and the
// pool still usable.
TEST(ParallelForHandOut, AFailureAnywhereStopsTheHandOutAndIsRaised) {
  constexpr int Count = 400'000;
  struct TCase {
    const char* Name;
    int FailAt;
    bool Stops;  // enough of the range is left to see the hand-out stop
  };
  const TCase Cases[] = {
      {"the first index", 0, true},         {"inside the first chunk", 17, true},
      {"the middle", Count / 2, true},      {"among the shrinking chunks", Count - Workers() * 8, false},
      {"the last index", Count - 1, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFailing F;
    F.FailAt = C.FailAt;
    F.SlowAfterFailure = C.Stops;
    try {
      TParallel::For(nullptr, 0, Count - 1, TIteratorEvent::Of<&TFailing::Iteration>(&F));
      ADD_FAILURE() << "For returned normally";
    } catch (const Exception& E) {
      EXPECT_EQ(TFailing::Message(C.FailAt), E.Message);
    }
    const long CallsAtReturn = F.Calls.load();
    if (C.Stops) {
      EXPECT_LT(CallsAtReturn, C.FailAt + (Count - C.FailAt) / 2) << "the hand-out went on after the failure";
      EXPECT_LE(F.CallsPastTheFailure.load(), Workers() - 1)
          << "calls past the failing index started after the loop had stopped";
    }
    // Can only miss a call after the return, never fail a correct loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(CallsAtReturn, F.Calls.load()) << "a call ran after For had returned";
  }
  ExpectEveryIndexOnce(0, Count - 1, nullptr);
}

// Takers on threads of their own, fewer or more than the shares, drawing at
// once: every offset once. Random counts, seeded so that a failure repeats.
TEST(ParallelForHandOut, TakersOnManyThreadsDrawEveryOffsetOnce) {
  std::mt19937 Random(20270103);
  for (int Trial = 0; Trial < 40 && !HasFailure(); ++Trial) {
    const unsigned Shares = std::uniform_int_distribution<unsigned>(1, 12)(Random);
    const unsigned Takers = std::uniform_int_distribution<unsigned>(1, 12)(Random);
    const std::size_t Count = std::uniform_int_distribution<std::size_t>(0, 60'000)(Random);
    SCOPED_TRACE("trial " + std::to_string(Trial) + ": " + std::to_string(Count) + " offsets, " +
                 std::to_string(Shares) + " shares, " + std::to_string(Takers) + " takers");
    TShares S(Count, Shares);
    std::vector<std::atomic<std::uint8_t>> Calls(static_cast<std::size_t>(Count));
    std::atomic<bool> Go{false};
    std::atomic<std::uint64_t> Drawn{0};
    std::vector<std::thread> Threads;
    for (unsigned T = 0; T < Takers; ++T)
      Threads.emplace_back([&] {
        while (!Go.load()) std::this_thread::yield();
        TShares::TTaker Taker(S);
        // Stops once more than Count offsets are drawn: a hand-out that gives
        // offsets twice would go on.
        for (TChunk C; Drawn.load() <= Count && (C = Taker.Next()).Size != 0;) {
          Drawn.fetch_add(C.Size);
          for (std::uint64_t Offset = C.First; Offset < C.First + C.Size && Offset < Count; ++Offset)
            Calls[static_cast<std::size_t>(Offset)].fetch_add(1, std::memory_order_relaxed);
        }
      });
    Go.store(true);
    for (auto& T : Threads) T.join();
    std::size_t NotOnce = 0;
    for (const auto& C : Calls) NotOnce += C.load() != 1 ? 1u : 0u;
    EXPECT_EQ(0u, NotOnce) << "offsets not drawn exactly once";
  }
}

// The loop on pools of random sizes over random ranges, near the ends of int
// too, each second trial with a raise at a random index: without one every
// index once; with one the raise comes back, the raising index ran and no index
// ran twice.
TEST(ParallelForHandOut, RandomPoolsRangesAndRaisesKeepTheContract) {
  std::mt19937 Random(1234567);
  std::vector<std::unique_ptr<TThreadPool>> Pools;
  for (unsigned Workers = 0; Workers <= 9; ++Workers) Pools.push_back(std::make_unique<TThreadPool>(Workers));
  for (int Trial = 0; Trial < 60 && !HasFailure(); ++Trial) {
    TThreadPool& Pool = *Pools[std::uniform_int_distribution<std::size_t>(0, Pools.size() - 1)(Random)];
    const int Count = std::uniform_int_distribution<int>(1, 40'000)(Random);
    int Low = std::uniform_int_distribution<int>(-100'000, 100'000)(Random);
    if (Trial % 5 == 3) Low = INT_MIN;
    if (Trial % 5 == 4) Low = INT_MAX - Count + 1;
    const int High = Low + (Count - 1);
    SCOPED_TRACE("trial " + std::to_string(Trial) + ": [" + std::to_string(Low) + ", " + std::to_string(High) +
                 "] on " + std::to_string(Pool.WorkerCount()) + " workers");
    if (Trial % 2 == 0) {
      ExpectEveryIndexOnce(Low, High, nullptr, &Pool);
      continue;
    }
    struct TRaising : TCoverage {
      using TCoverage::TCoverage;
      void Iteration(TObject* Sender, int Index) {
        TCoverage::Iteration(Sender, Index);
        if (Index == FailAt) throw Exception(u"raised");
      }
      int FailAt = 0;
    } R(Low, High);
    R.FailAt = Low + std::uniform_int_distribution<int>(0, Count - 1)(Random);
    EXPECT_THROW(TParallel::For(Pool, nullptr, Low, High, TIteratorEvent::Of<&TRaising::Iteration>(&R)), Exception);
    const std::size_t Once = R.IndicesCalled(1), Never = R.IndicesCalled(0);
    EXPECT_EQ(R.Counters.size(), Once + Never) << "indices called more than once";
    EXPECT_EQ(1, R.Counters[static_cast<std::size_t>(std::int64_t{R.FailAt} - Low)].load());
    EXPECT_EQ(0, R.OutOfRange.load());
  }
}

}  // namespace HandOutEdges
}  // namespace
