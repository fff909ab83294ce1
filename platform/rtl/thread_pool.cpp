#include "platform/rtl/thread_pool.h"

#include <algorithm>

#include "platform/rtl/process.h"

namespace {
thread_local bool ThisIsWorker = false;
}

TThreadPool::TThreadPool(unsigned WorkerCount) {
  FWorkers.reserve(WorkerCount);
  for (unsigned I = 0; I < WorkerCount; ++I) FWorkers.emplace_back([this] { WorkerLoop(); });
}

TThreadPool::~TThreadPool() {
  {
    std::lock_guard Guard(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  for (auto& Worker : FWorkers) Worker.join();
}

TThreadPool& TThreadPool::Default() {
  // The processors the process may use: more workers than that would only take
  // turns on them.
  static TThreadPool Pool(std::max(2u, AvailableProcessors()));
  return Pool;
}

void TThreadPool::RunOnAll(TJob& Job) {
  if (ThisIsWorker) {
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
  ThisIsWorker = true;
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
