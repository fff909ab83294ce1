#include "platform/rtl/thread_pool.h"

#include <system_error>
#include <utility>

#include "platform/rtl/exception.h"

namespace {

// Set on each worker of every pool: there RunOnAll, of whichever pool, runs its job inline.
thread_local bool ThisThreadIsAWorker = false;

Exception CannotStart(std::error_code Why) {
  return Exception(u"Cannot start the thread pool's workers: " + UnicodeString::FromUtf8(Why.message()));
}

}  // namespace

TThreadPool::TThreadPool(unsigned WorkerCount, TThreadStart Start) {
  // Where the workers' stacks and what they must leave do not fit, no worker
  // starts: starting them until one failed would fill the address space for a
  // moment, and an allocation on another thread then (the display
  // connection's, say) would fail.
  if (WorkerCount > 0 && !AddressSpaceFree(WorkerCount * WorkerStackSize + AddressSpaceLeft))
    throw CannotStart(std::make_error_code(std::errc::not_enough_memory));
  // A constructor that raises runs no destructor: the workers started so far are
  // stopped here, or destroying them while joinable would end the program.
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
