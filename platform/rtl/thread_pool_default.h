#pragma once

// The process-wide default pool (TThreadPool::Default) and what it starts
// from. Pool is read without the lock, so that a loop costs one atomic load to
// find the pool; Lock guards creating and replacing it. Start, CountProcessors
// and JoinGroup are empty in the program, which then uses
// TThreadPool::StartWorker, CountProcessors() and JoinProcessorGroup; tests set
// them (thread_pool_testing.h).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/rtl/processors.h"
#include "platform/rtl/thread_pool.h"

struct TDefaultPool {
  std::mutex Lock;
  std::atomic<TThreadPool*> Pool{nullptr};
  std::unique_ptr<TThreadPool> Owner;  // destroyed, and so joined, at process exit
  TThreadPool::TThreadStart Start;
  // What it asks of the processors: how many the process may use, and how a
  // worker moves to a processor group.
  struct TProcessorAccess {
    std::function<TProcessorCount()> Count;
    std::function<void(unsigned Group)> JoinGroup;
  } Processors;
};

TDefaultPool& DefaultPool();
