#include "platform/rtl/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/rtl/exception.h"
#include "platform/rtl/processors.h"
#include "platform/rtl/thread_pool_testing.h"

namespace {

// Set on each worker of every pool: there RunOnAll, of whichever pool, runs its job inline.
thread_local bool ThisThreadIsAWorker = false;

// The default pool and how it starts (what ThreadPoolTesting sets). Pool is read
// without the lock, so that a loop costs one atomic load to find the pool; Lock
// guards creating and replacing it.
struct TDefaultPool {
  std::mutex Lock;
  std::atomic<TThreadPool*> Pool{nullptr};
  std::unique_ptr<TThreadPool> Owner;  // destroyed, and so joined, at process exit
  TThreadPool::TThreadStart Start;
  ThreadPoolTesting::TProcessorAccess Processors;
};

TDefaultPool& DefaultPool() {
  static TDefaultPool State;
  return State;
}

Exception CannotStart(std::error_code Why) {
  return Exception(u"Cannot start the thread pool's workers: " + UnicodeString::FromUtf8(Why.message()));
}

}  // namespace

TThreadPool::TThreadPool(unsigned WorkerCount, TThreadStart Start) {
  // The constructor does not complete, so the destructor will not run: the workers
  // started so far must be stopped here, or destroying them while joinable terminates.
  // Where the workers' stacks and what they must leave do not fit, no worker
  // starts: starting them until one failed would fill the address space for a
  // moment, and an allocation on another thread then (the display
  // connection's, say) would fail.
  if (WorkerCount > 0 && !AddressSpaceFree(WorkerCount * WorkerStackSize + AddressSpaceLeft))
    throw CannotStart(std::make_error_code(std::errc::not_enough_memory));
  try {
    if (!Start) Start = StartWorker;
    FWorkers.reserve(WorkerCount);
    for (unsigned I = 0; I < WorkerCount; ++I) FWorkers.push_back(Start([this] { WorkerLoop(); }));
  } catch (const std::system_error& E) {
    StopWorkers();
    throw CannotStart(E.code());
  } catch (...) {
    StopWorkers();
    throw;
  }
  // Workers whose stacks leave the process too little room are no pool either.
  if (!AddressSpaceFree(AddressSpaceLeft)) {
    StopWorkers();
    throw CannotStart(std::make_error_code(std::errc::not_enough_memory));
  }
}

TThreadPool::~TThreadPool() { StopWorkers(); }

TThread TThreadPool::StartWorker(std::function<void()> Body) {
  return TThread::Start(std::move(Body), WorkerStackSize);
}

void TThreadPool::StopWorkers() {
  {
    std::lock_guard Guard(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  for (auto& Worker : FWorkers) Worker.Join();
}

TThreadPool& TThreadPool::Default() {
  TDefaultPool& State = DefaultPool();
  if (TThreadPool* Pool = State.Pool.load(std::memory_order_acquire)) return *Pool;
  std::lock_guard Guard(State.Lock);
  if (!State.Owner) {
    // The processors the process may use: more workers than that would only take
    // turns on them. Where the system keeps a process's threads in one processor
    // group, each worker first moves to its own. If the constructor raises,
    // Owner stays empty.
    const TProcessorCount Processors = State.Processors.Count ? State.Processors.Count() : CountProcessors();
    TThreadStart Start = State.Start ? State.Start : TThreadStart(&StartWorker);
    if (Processors.AssignGroups) {
      std::function<void(unsigned)> Join =
          State.Processors.JoinGroup ? State.Processors.JoinGroup : std::function<void(unsigned)>(&JoinProcessorGroup);
      Start = [Start, Join = std::move(Join), Groups = GroupOfEachWorker(Processors.PerGroup),
               Next = std::size_t{0}](std::function<void()> Body) mutable {
        const unsigned Group = Groups[Next++ % Groups.size()];
        return Start([Join, Group, Body = std::move(Body)] {
          Join(Group);
          Body();
        });
      };
    }
    State.Owner = std::make_unique<TThreadPool>(std::max(2u, Processors.Count), std::move(Start));
    State.Pool.store(State.Owner.get(), std::memory_order_release);
  }
  return *State.Owner;
}

namespace {

// Stops the running default pool, if any, and puts Value into the setting
// Field of what the next one starts from; returns the setting it replaced.
template <class TValue>
TValue ReplaceDefaultSetting(TValue TDefaultPool::*Field, TValue Value) {
  TDefaultPool& State = DefaultPool();
  std::lock_guard Guard(State.Lock);
  State.Pool.store(nullptr, std::memory_order_relaxed);
  State.Owner.reset();
  std::swap(State.*Field, Value);
  return Value;
}

}  // namespace

TThreadPool::TThreadStart ThreadPoolTesting::SetDefaultThreadStart(TThreadPool::TThreadStart Start) {
  return ReplaceDefaultSetting(&TDefaultPool::Start, std::move(Start));
}

ThreadPoolTesting::TProcessorAccess ThreadPoolTesting::SetDefaultProcessors(TProcessorAccess Processors) {
  return ReplaceDefaultSetting(&TDefaultPool::Processors, std::move(Processors));
}

void TThreadPool::RunOnAll(TJob& Job) {
  if (ThisThreadIsAWorker) {
    Job.Run();
    return;
  }
  std::lock_guard Turn(FCallerLock);
  std::unique_lock Guard(FLock);
  FJob = &Job;
  FPending = WorkerCount();
  ++FGeneration;
  FWake.notify_all();
  // The lock orders the caller's earlier writes before the workers' start, and
  // the workers' writes before this return.
  FDone.wait(Guard, [this] { return FPending == 0; });
  FJob = nullptr;
}

void TThreadPool::WorkerLoop() {
  ThisThreadIsAWorker = true;
  std::uint64_t Seen = 0;
  std::unique_lock Guard(FLock);
  for (;;) {
    FWake.wait(Guard, [&] { return FStopping || FGeneration != Seen; });
    if (FStopping) return;
    Seen = FGeneration;
    TJob* Job = FJob;
    Guard.unlock();
    Job->Run();
    Guard.lock();
    if (--FPending == 0) FDone.notify_one();
  }
}
