// The thread pool: its workers, the default pool's size and start, a start
// that fails, processor groups.
#include "platform/rtl/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/parallel.h"
#include "platform/rtl/processors.h"
#include "platform/rtl/thread_pool_testing.h"
#include "tests/support/allowed_processors.h"
#include "tests/unit/parallel_coverage.h"

namespace {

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
    ThreadPoolTesting::SetDefaultThreadStart({});
    EXPECT_EQ(C.Workers, TThreadPool::Default().WorkerCount());
    ExpectEveryIndexOnce(1, 100'000, nullptr);
    ++Checked;
  }
  ThreadPoolTesting::SetDefaultThreadStart({});
  if (Checked < 2) GTEST_SKIP() << "the system allows fewer than two processors to be chosen";
}

TEST(ThreadPool, APoolStopsAndJoinsItsWorkers) {
  // Created, used and destroyed: the destructor must return with every worker
  // joined. A pool of no workers runs a job nowhere, and returns.
  for (const int Workers : {3, 1, 0}) {
    SCOPED_TRACE(std::to_string(Workers) + " workers");
    struct TJob final : TThreadPool::TJob {
      void Run() override { Runs.fetch_add(1); }
      std::atomic<int> Runs{0};
    } Job;
    {
      TThreadPool Pool(static_cast<unsigned>(Workers));
      Pool.RunOnAll(Job);
      Pool.RunOnAll(Job);
    }
    EXPECT_EQ(2 * Workers, Job.Runs.load());
  }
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

// Sets one of the default pool's settings for one test with Set, and puts the
// previous value back.
template <class T, T (*Set)(T)>
class TDefaultSetting {
public:
  explicit TDefaultSetting(T Value) : FPrevious(Set(std::move(Value))) {}
  ~TDefaultSetting() { Set(std::move(FPrevious)); }
  TDefaultSetting(const TDefaultSetting&) = delete;
  TDefaultSetting& operator=(const TDefaultSetting&) = delete;

private:
  T FPrevious;
};

// How the default pool starts its workers.
using TDefaultStart = TDefaultSetting<TThreadPool::TThreadStart, &ThreadPoolTesting::SetDefaultThreadStart>;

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
      EXPECT_EQ(Coverage.Counters.size(), Coverage.IndicesCalled(0)) << "indices were called";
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

// What the default pool asks of the processors.
using TDefaultProcessors =
    TDefaultSetting<ThreadPoolTesting::TProcessorAccess, &ThreadPoolTesting::SetDefaultProcessors>;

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
