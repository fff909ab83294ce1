#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/rtl/thread.h"

// A fixed set of worker threads that run one job at a time, all of them on it.
// Idle workers sleep. The destructor stops and joins them.
class TThreadPool {
public:
  // A job: Run is called once on every worker, or once on the calling thread
  // (see RunOnAll), and must return on each.
  class TJob {
  public:
    virtual void Run() = 0;

  protected:
    ~TJob() = default;
  };

  // Starts one thread that runs Body; raises std::system_error when the system cannot.
  using TThreadStart = std::function<TThread(std::function<void()> Body)>;

  // The address space a worker's stack reserves. A worker, a loop's job and an
  // iteration that raises use under 6 KiB of it (measured: 1.8 KiB under Wine,
  // 5.2 KiB on Linux, 5.6 KiB under AddressSanitizer); the rest is room for the
  // iterations. The systems' defaults would reserve 8 MiB (Linux) or the
  // executable's 2 MiB (Windows) per worker. Wine reserves at least 1 MiB.
  static constexpr std::size_t WorkerStackSize = 256 * 1024;

  // How a pool starts a worker unless told otherwise: a thread with a stack of
  // WorkerStackSize. Raises std::system_error when the system cannot.
  static TThread StartWorker(std::function<void()> Body);

  // What the workers, once started, must leave free of the address space: under a
  // limit on it, their stacks must not take what the program needs to go on (its
  // window, to paint a run's line).
  static constexpr std::size_t AddressSpaceLeft = std::size_t{4} << 20;

  // Starts WorkerCount workers with Start (StartWorker when empty). Where
  // WorkerCount stacks of WorkerStackSize and AddressSpaceLeft are not free of the
  // address space, it starts none and raises Exception as below. If a worker
  // cannot be started, or those started leave less than AddressSpaceLeft free (as
  // if the last could not be, for want of memory: ENOMEM), those already running
  // are stopped and joined, and Exception is raised: "Cannot start the thread
  // pool's workers: " followed by the system's message (for a std::system_error E,
  // E.code().message(), converted with UnicodeString::FromUtf8).
  // Any other failure (std::bad_alloc) is passed on as it is, also with no worker left running.
  explicit TThreadPool(unsigned WorkerCount, TThreadStart Start = {});
  ~TThreadPool();
  TThreadPool(const TThreadPool&) = delete;
  TThreadPool& operator=(const TThreadPool&) = delete;

  // The process-wide pool, started on first use: one worker per processor the
  // process may use (CountProcessors), at least two. If it cannot be started, the
  // constructor's exception is raised, nothing is kept and the next call tries
  // again. Stopped and joined at process exit.
  static TThreadPool& Default();

  unsigned WorkerCount() const { return static_cast<unsigned>(FWorkers.size()); }

  // Runs Job on every worker and returns when each has returned from it; a pool of
  // no workers runs it nowhere. Callers on several threads take turns. Called from
  // a worker of any pool, this one or another (a loop started from an iteration),
  // it calls Job.Run once on the calling thread instead: a worker never waits for
  // a pool. Waiting for its own pool would wait for itself. Waiting for another
  // could close a cycle: a worker of pool A waiting for pool B, one of whose
  // workers starts a job on A, would wait for the turn that A's caller holds
  // until that first worker returns.
  void RunOnAll(TJob& Job);

private:
  void WorkerLoop();
  // Wakes the workers started so far to return, and joins them.
  void StopWorkers();

  std::mutex FCallerLock;  // one job at a time
  std::mutex FLock;        // guards the fields below
  std::condition_variable FWake;
  std::condition_variable FDone;
  TJob* FJob = nullptr;
  std::uint64_t FGeneration = 0;
  unsigned FPending = 0;
  bool FStopping = false;
  std::vector<TThread> FWorkers;
};
