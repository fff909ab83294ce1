#include "platform/rtl/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/processors.h"
#include "platform/rtl/thread_pool.h"
#include "tests/support/allowed_processors.h"

namespace {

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
    thread_local const TCoverage* Recorded = nullptr;
    if (Recorded != this) {
      Recorded = this;
      std::lock_guard Guard(ThreadsLock);
      Threads.insert(std::this_thread::get_id());
    }
  }

  const std::int64_t Low;
  std::vector<std::atomic<std::uint8_t>> Counters;
  TObject* ExpectedSender = nullptr;
  std::atomic<int> WrongSender{0};
  std::atomic<int> OutOfRange{0};
  std::mutex ThreadsLock;
  std::set<std::thread::id> Threads;
};

// Runs For over [Low, High] and checks that every index was called exactly once.
void ExpectEveryIndexOnce(int Low, int High, TObject* Sender) {
  auto Coverage = std::make_unique<TCoverage>(Low, High);
  Coverage->ExpectedSender = Sender;
  const TLoopResult Result = TParallel::For(Sender, Low, High, TIteratorEvent::Of<&TCoverage::Iteration>(Coverage.get()));
  EXPECT_TRUE(Result.Completed);
  EXPECT_FALSE(Result.LowestBreakIteration.has_value());
  EXPECT_EQ(0, Coverage->WrongSender.load());
  EXPECT_EQ(0, Coverage->OutOfRange.load());
  std::size_t Wrong = 0;
  for (auto& C : Coverage->Counters) Wrong += C.load() != 1 ? 1u : 0u;
  EXPECT_EQ(0u, Wrong) << "indices not called exactly once in [" << Low << ", " << High << "]";
}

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
  TCoverage Coverage(1, 2'000'000);
  TParallel::For(nullptr, 1, 2'000'000, TIteratorEvent::Of<&TCoverage::Iteration>(&Coverage));
  EXPECT_EQ(0u, Coverage.Threads.count(std::this_thread::get_id()));
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(Coverage.Threads.size(), 1u);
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
  TStopSeen() : FPrevious(TParallel::SetFailureObserver([this] { FStopped.store(true); })) {}
  ~TStopSeen() { TParallel::SetFailureObserver(std::move(FPrevious)); }
  TStopSeen(const TStopSeen&) = delete;
  TStopSeen& operator=(const TStopSeen&) = delete;

  // Returns once the loop starts no further call, however long the exception takes.
  void Wait() const {
    while (!FStopped.load()) std::this_thread::yield();
  }

private:
  std::atomic<bool> FStopped{false};
  TParallel::TFailureObserver FPrevious;
};

// An iteration that raises at one index; a slow one at another.
class TFailing : public TObject {
public:
  void Iteration(TObject*, int Index) {
    Calls.fetch_add(1, std::memory_order_relaxed);
    if (Index == FailAt) {
      Raised.store(true);
      Throw();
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
    // failing index is always reached: its chunk went out before any chunk past
    // it, and the calls before it in that chunk do not wait.
    if (SlowAfterFailure && Index > FailAt) {
      CallsPastTheFailure.fetch_add(1);
      Stop.Wait();
    }
    // A little work, so that a hand-out that did not stop would be visible.
    volatile int Sink = 0;
    for (int Spin = 0; Spin < 200; ++Spin) Sink = Spin;
    static_cast<void>(Sink);
  }
  virtual void Throw() { throw Exception(u"iteration failed at 17 ✗"); }

  int FailAt = -1, SlowAt = -1;
  bool SlowAfterFailure = false;
  std::atomic<long> Calls{0};
  std::atomic<long> CallsPastTheFailure{0};  // with SlowAfterFailure
  std::atomic<bool> Raised{false}, SlowFinished{false};
  TStopSeen Stop;
};

TEST(ParallelFor, AFailedIterationStopsTheHandOutAndRaisesOnTheCaller) {
  constexpr int Count = 4'000'000;
  const long Workers = static_cast<long>(TThreadPool::Default().WorkerCount());
  TFailing F;
  F.FailAt = 17;
  F.SlowAfterFailure = true;
  try {
    TParallel::For(nullptr, 0, Count - 1, TIteratorEvent::Of<&TFailing::Iteration>(&F));
    FAIL() << "For returned normally";
  } catch (const Exception& E) {
    EXPECT_EQ(UnicodeString(u"iteration failed at 17 ✗"), E.Message);
  }
  EXPECT_LT(F.Calls.load(), Count / 2) << "the hand-out went on after the failure";
  EXPECT_LE(F.CallsPastTheFailure.load(), Workers - 1)
      << "calls past the failing index started after the loop had stopped";
  const long CallsAtReturn = F.Calls.load();
  // A call after the return has nothing to wait for: the sleep gives one the
  // time to show. It can only miss a late call, never fail a correct loop.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(CallsAtReturn, F.Calls.load()) << "a call ran after For had returned";
  // The pool is still usable, and exact.
  ExpectEveryIndexOnce(1, 1'000'000, nullptr);
}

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

TEST(ParallelFor, WaitsForTheRunningCallsBeforeRaising) {
  TFailing F;
  F.SlowAt = 0;
  F.FailAt = 1;
  EXPECT_THROW(TParallel::For(nullptr, 0, 1, TIteratorEvent::Of<&TFailing::Iteration>(&F)), Exception);
  EXPECT_TRUE(F.SlowFinished.load());
}

TEST(ParallelFor, OtherThrownValuesBecomeAnExceptionWithTheirMessage) {
  struct TStd : TFailing {
    void Throw() override { throw std::runtime_error("out of range: 17"); }
  } S;
  S.FailAt = 17;
  try {
    TParallel::For(nullptr, 0, 1000, TIteratorEvent::Of<&TFailing::Iteration>(static_cast<TFailing*>(&S)));
    FAIL() << "For returned normally";
  } catch (const Exception& E) {
    EXPECT_EQ(UnicodeString(u"out of range: 17"), E.Message);
  }
  struct TInt : TFailing {
    void Throw() override { throw 5; }
  } I;
  I.FailAt = 3;
  EXPECT_THROW(TParallel::For(nullptr, 0, 1000, TIteratorEvent::Of<&TFailing::Iteration>(static_cast<TFailing*>(&I))),
               Exception);
}

// A loop started from inside an iteration runs on that worker instead of waiting for itself.
class TNested : public TObject {
public:
  void Outer(TObject*, int) { TParallel::For(nullptr, 0, 99, TIteratorEvent::Of<&TNested::Inner>(this)); }
  void Inner(TObject*, int) { InnerCalls.fetch_add(1); }
  std::atomic<int> InnerCalls{0};
};

TEST(ParallelFor, NestedLoopsDoNotDeadlock) {
  TNested N;
  TParallel::For(nullptr, 0, 63, TIteratorEvent::Of<&TNested::Outer>(&N));
  EXPECT_EQ(64 * 100, N.InnerCalls.load());
}

TEST(ParallelFor, LoopsFromSeveralThreadsTakeTurns) {
  std::vector<std::thread> Callers;
  for (int T = 0; T < 4; ++T) Callers.emplace_back([] { ExpectEveryIndexOnce(0, 200'000, nullptr); });
  for (auto& C : Callers) C.join();
}

TEST(ThreadPool, TheDefaultPoolHasAWorkerPerAllowedProcessorAndAtLeastTwo) {
  struct TCase {
    unsigned Allowed, Workers;
  };
  const TCase Cases[] = {{1, 2}, {2, 2}, {3, 3}};
  int Checked = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Allowed) + " processors allowed");
    TAllowedProcessors Restricted(C.Allowed);
    if (!Restricted.Allowed()) continue;  // a machine with fewer
    // The default pool starts anew under the restriction.
    TThreadPool::SetDefaultThreadStart({});
    EXPECT_EQ(C.Workers, TThreadPool::Default().WorkerCount());
    ExpectEveryIndexOnce(1, 100'000, nullptr);
    ++Checked;
  }
  TThreadPool::SetDefaultThreadStart({});
  if (Checked < 2) GTEST_SKIP() << "the system allows fewer than two processors to be chosen";
}

TEST(ThreadPool, APoolStopsAndJoinsItsWorkers) {
  // Created, used and destroyed: the destructor must return with every worker joined.
  struct TJob final : TThreadPool::TJob {
    void Run() override { Runs.fetch_add(1); }
    std::atomic<int> Runs{0};
  } Job;
  {
    TThreadPool Pool(3);
    Pool.RunOnAll(Job);
    Pool.RunOnAll(Job);
  }
  EXPECT_EQ(6, Job.Runs.load());
}

// Starts workers as the pool does and counts their bodies. From the FailFrom-th start
// on (counting from 1, 0 for never) it raises Failure instead, as the system does
// when it has no more threads to give, but only once every body started before is
// running: the pool must stop workers that are inside their loop.
class TCountingStart {
public:
  enum class TFailure { OutOfThreads, OutOfMemory };

  TThreadPool::TThreadStart Start() {
    return [this](std::function<void()> Body) {
      const int Call = Calls.fetch_add(1) + 1;
      if (FailFrom != 0 && Call >= FailFrom) {
        while (Began.load() < Started.load()) std::this_thread::yield();
        if (Failure == TFailure::OutOfMemory) throw std::bad_alloc();
        throw std::system_error(OutOfThreads());
      }
      TThread Thread = TThreadPool::StartWorker([this, Body = std::move(Body)] {
        Began.fetch_add(1);
        Body();
        Ended.fetch_add(1);
      });
      Started.fetch_add(1);
      return Thread;
    };
  }

  static std::error_code OutOfThreads() { return std::make_error_code(std::errc::resource_unavailable_try_again); }
  static UnicodeString ExpectedMessage() {
    return u"Cannot start the thread pool's workers: " + UnicodeString::FromUtf8(OutOfThreads().message());
  }

  // The bodies that are running: begun and not yet returned.
  int Running() const { return Began.load() - Ended.load(); }

  int FailFrom = 0;
  TFailure Failure = TFailure::OutOfThreads;
  std::atomic<int> Calls{0};
  std::atomic<int> Started{0};  // threads handed to the pool
  std::atomic<int> Began{0};
  std::atomic<int> Ended{0};
};

// Records the threads a job ran on.
class TThreadsSeen final : public TThreadPool::TJob {
public:
  void Run() override {
    std::lock_guard Guard(FLock);
    Threads.insert(std::this_thread::get_id());
  }
  std::set<std::thread::id> Threads;

private:
  std::mutex FLock;
};

TEST(ThreadPool, AWorkerThatCannotStartStopsTheOthersAndRaises) {
  using TFailure = TCountingStart::TFailure;
  constexpr unsigned Workers = 4;
  struct TCase {
    const char* Name;
    int FailAt;
    TFailure Failure;
  };
  const TCase Cases[] = {
      {"the first worker", 1, TFailure::OutOfThreads},
      {"a middle worker", 3, TFailure::OutOfThreads},
      {"the last worker", static_cast<int>(Workers), TFailure::OutOfThreads},
      {"out of memory at a middle worker", 2, TFailure::OutOfMemory},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCountingStart Failing;
    Failing.FailFrom = C.FailAt;
    Failing.Failure = C.Failure;
    if (C.Failure == TFailure::OutOfThreads) {
      try {
        TThreadPool Pool(Workers, Failing.Start());
        ADD_FAILURE() << "the pool started";
      } catch (const Exception& E) {
        EXPECT_EQ(TCountingStart::ExpectedMessage(), E.Message);
      } catch (...) {
        ADD_FAILURE() << "raised something other than an Exception";
      }
    } else {
      EXPECT_THROW(TThreadPool(Workers, Failing.Start()), std::bad_alloc);
    }
    EXPECT_EQ(C.FailAt, Failing.Calls.load()) << "a start was tried after the failure";
    EXPECT_EQ(C.FailAt - 1, Failing.Started.load());
    // Joined: every body that began has returned.
    EXPECT_EQ(0, Failing.Running());
    EXPECT_EQ(C.FailAt - 1, Failing.Ended.load());

    TCountingStart Working;
    {
      TThreadPool Pool(Workers, Working.Start());
      TThreadsSeen Job;
      Pool.RunOnAll(Job);
      EXPECT_EQ(Workers, Job.Threads.size());
      EXPECT_EQ(0u, Job.Threads.count(std::this_thread::get_id()));
    }
    EXPECT_EQ(0, Working.Running());
    EXPECT_EQ(static_cast<int>(Workers), Working.Ended.load());
  }
}

// Sets how the default pool starts for one test, and puts the previous start back.
class TDefaultStart {
public:
  explicit TDefaultStart(TThreadPool::TThreadStart Start)
      : FPrevious(TThreadPool::SetDefaultThreadStart(std::move(Start))) {}
  ~TDefaultStart() { TThreadPool::SetDefaultThreadStart(std::move(FPrevious)); }
  TDefaultStart(const TDefaultStart&) = delete;
  TDefaultStart& operator=(const TDefaultStart&) = delete;

private:
  TThreadPool::TThreadStart FPrevious;
};

TEST(ThreadPool, TheDefaultPoolThatCannotStartRaisesAndTriesAgainOnItsNextUse) {
  TCountingStart Failing;  // outlives the pool that uses it
  Failing.FailFrom = 2;    // the default pool has at least two workers
  {
    TDefaultStart Scope(Failing.Start());
    for (int Attempt = 1; Attempt <= 2; ++Attempt) {
      SCOPED_TRACE(Attempt);
      TCoverage Coverage(0, 999);
      try {
        TParallel::For(nullptr, 0, 999, TIteratorEvent::Of<&TCoverage::Iteration>(&Coverage));
        ADD_FAILURE() << "For returned normally";
      } catch (const Exception& E) {
        EXPECT_EQ(TCountingStart::ExpectedMessage(), E.Message);
      }
      std::size_t Called = 0;
      for (auto& C : Coverage.Counters) Called += C.load() != 0 ? 1u : 0u;
      EXPECT_EQ(0u, Called);
      EXPECT_EQ(0, Failing.Running());
      // The first attempt starts a worker and is refused the next; the second tries
      // again and is refused at once: nothing failed was kept.
      EXPECT_EQ(Attempt + 1, Failing.Calls.load());
    }
  }
  ExpectEveryIndexOnce(1, 1'000'000, nullptr);
  EXPECT_EQ(std::max(2u, CountProcessors().Count), TThreadPool::Default().WorkerCount());
}

TEST(ThreadPool, SettingTheDefaultStartStopsTheRunningDefaultPool) {
  const int Workers = static_cast<int>(std::max(2u, CountProcessors().Count));
  TCountingStart Counting;
  {
    TDefaultStart Scope(Counting.Start());
    ExpectEveryIndexOnce(1, 100'000, nullptr);
    EXPECT_EQ(Workers, Counting.Started.load());
    EXPECT_EQ(Workers, Counting.Running());
    ExpectEveryIndexOnce(1, 100'000, nullptr);
    EXPECT_EQ(Workers, Counting.Started.load()) << "the default pool was started twice";
  }
  EXPECT_EQ(0, Counting.Running());
  EXPECT_EQ(Workers, Counting.Ended.load());
  ExpectEveryIndexOnce(1, 100'000, nullptr);
  EXPECT_EQ(Workers, Counting.Started.load()) << "the previous start was not put back";
}

// Sets what the default pool asks of the processors for one test, and puts the previous back.
class TDefaultProcessors {
public:
  explicit TDefaultProcessors(TThreadPool::TProcessorAccess Processors)
      : FPrevious(TThreadPool::SetDefaultProcessors(std::move(Processors))) {}
  ~TDefaultProcessors() { TThreadPool::SetDefaultProcessors(std::move(FPrevious)); }
  TDefaultProcessors(const TDefaultProcessors&) = delete;
  TDefaultProcessors& operator=(const TDefaultProcessors&) = delete;

private:
  TThreadPool::TProcessorAccess FPrevious;
};

// The groups each thread asked to join, in order.
class TGroupJoins {
public:
  void Join(unsigned Group) {
    std::lock_guard Guard(FLock);
    FJoined[std::this_thread::get_id()].push_back(Group);
  }
  std::map<std::thread::id, std::vector<unsigned>> Joined() {
    std::lock_guard Guard(FLock);
    return FJoined;
  }

private:
  std::mutex FLock;
  std::map<std::thread::id, std::vector<unsigned>> FJoined;
};

// A machine of several processor groups (64-bit Windows), told as data: where the
// system keeps a process's threads in one group, each worker of the default pool
// joins a group before its first job, as many to each group as it has processors;
// where the threads span groups, none is moved.
TEST(ThreadPool, TheDefaultPoolSendsEachWorkerToItsProcessorGroup) {
  struct TCase {
    const char* Name;
    std::vector<unsigned> PerGroup;
    bool AssignGroups;
    std::vector<unsigned> Groups;  // the group each worker joins, in order of group
  };
  const TCase Cases[] = {
      {"groups of 2 and 3", {2, 3}, true, {0, 0, 1, 1, 1}},
      {"groups of 1, 2 and 3", {1, 2, 3}, true, {0, 1, 1, 2, 2, 2}},
      {"CPU sets in the second group only", {0, 3}, true, {1, 1, 1}},
      {"CPU sets in the first and third groups", {2, 0, 1}, true, {0, 0, 2}},
      {"one processor, in the second group: both workers there", {0, 1}, true, {1, 1}},
      {"threads span groups: no worker moved", {2, 3}, false, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TGroupJoins Joins;
    TProcessorCount Count;
    Count.PerGroup = C.PerGroup;
    Count.Count = 0;
    for (const unsigned N : C.PerGroup) Count.Count += N;
    Count.AssignGroups = C.AssignGroups;
    Count.Source = C.Name;
    TDefaultProcessors Scope({[&Count] { return Count; }, [&Joins](unsigned Group) { Joins.Join(Group); }});
    TThreadsSeen Job;
    TThreadPool::Default().RunOnAll(Job);
    EXPECT_EQ(std::max(2u, Count.Count), TThreadPool::Default().WorkerCount());
    const auto Joined = Joins.Joined();
    std::vector<unsigned> Groups;
    for (const auto& [Thread, Asked] : Joined) {
      EXPECT_EQ(1u, Job.Threads.count(Thread)) << "a thread that is not a worker joined a group";
      EXPECT_EQ(1u, Asked.size()) << "a worker joined more than one group";
      Groups.insert(Groups.end(), Asked.begin(), Asked.end());
    }
    std::sort(Groups.begin(), Groups.end());
    EXPECT_EQ(C.Groups, Groups);
    if (C.AssignGroups) {
      EXPECT_EQ(Job.Threads.size(), Joined.size()) << "a worker joined no group";
    }
  }
}

}  // namespace

// The hand-out's own edges: where the chunks change size, the end of the range,
// iterations of uneven cost, and failures while the other workers take chunks.
namespace {
namespace hand_out {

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
  for (int Round = 0; Round < 5; ++Round) {
    SCOPED_TRACE(Round);
    TUneven U(1, 150'000);
    TParallel::For(nullptr, 1, 150'000, TIteratorEvent::Of<&TUneven::Iteration>(&U));
    EXPECT_EQ(0, U.OutOfRange.load());
    std::size_t Wrong = 0;
    for (auto& C : U.Counters) Wrong += C.load() != 1 ? 1u : 0u;
    ASSERT_EQ(0u, Wrong) << "indices not called exactly once";
  }
}

// A failure at the first index, in the middle, where the chunks have shrunk while
// the others crowd the cursor, and at the last index: raised on the caller, the
// hand-out stopped, no call after the return.
TEST(ParallelForHandOut, AFailureAnywhereStopsTheHandOutAndIsRaised) {
  constexpr int Count = 400'000;
  struct TCase {
    const char* Name;
    int FailAt;
    bool Stops;  // enough of the range is left to see the hand-out stop
  };
  const TCase Cases[] = {
      {"the first index", 0, true},
      {"the middle", Count / 2, true},
      {"among the shrinking chunks", Count - Workers() * 8, false},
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
      EXPECT_EQ(UnicodeString(u"iteration failed at 17 ✗"), E.Message);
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

}  // namespace hand_out
}  // namespace
