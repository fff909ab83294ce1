#pragma once

// A pool for the benchmark only: TThreadPool's way of running a job on every
// worker, copied, with how the workers are woken as the one thing that can
// differ, so that a measurement of the wake-up runs the same job on as many
// workers. A job at a time, from one calling thread; no nested jobs.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/thread.h"
#include "platform/rtl/thread_pool.h"

namespace Candidates {

enum class TWake {
  // As TThreadPool: the caller notifies every worker on one condition variable
  // while it holds the pool's lock, which each woken worker then takes in turn.
  Locked,
  // The same notification, made after the caller has released the lock.
  Unlocked,
  // Each worker sleeps on a condition variable of its own; the caller wakes two,
  // and each woken worker wakes two more before it runs the job: a tree of depth
  // log2(workers) instead of one caller waking all.
  Tree,
};

class TWakePool {
public:
  // Starts Workers workers as TThreadPool does (TThreadPool::StartWorker).
  TWakePool(unsigned Workers, TWake Wake);
  ~TWakePool();
  TWakePool(const TWakePool&) = delete;
  TWakePool& operator=(const TWakePool&) = delete;

  // Runs Job on every worker and returns when each has returned from it; the end
  // is TThreadPool's in every mode (the last worker to finish notifies the caller).
  void RunOnAll(TThreadPool::TJob& Job);

private:
  // A worker's own wake-up, for TWake::Tree.
  struct alignas(64) TSlot {
    std::mutex Lock;
    std::condition_variable Wake;
    std::uint64_t Generation = 0;
  };
  void WorkerLoop(unsigned Index);
  void WakeTree(unsigned Index, std::uint64_t Generation);

  const TWake FWake;
  std::mutex FLock;  // guards the fields below
  std::condition_variable FWakeAll;
  std::condition_variable FDone;
  TThreadPool::TJob* FJob = nullptr;
  std::uint64_t FGeneration = 0;
  unsigned FPending = 0;
  bool FStopping = false;
  std::unique_ptr<TSlot[]> FSlots;
  std::vector<TThread> FWorkers;
};

}  // namespace Candidates
