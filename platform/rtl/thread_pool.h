#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of worker threads that run one job at a time, all of them on it.
// Idle workers sleep. The destructor stops and joins them.
class TThreadPool {
public:
  // A job: Run is called once on every worker and must return on each.
  class TJob {
  public:
    virtual void Run() = 0;

  protected:
    ~TJob() = default;
  };

  explicit TThreadPool(unsigned WorkerCount);
  ~TThreadPool();
  TThreadPool(const TThreadPool&) = delete;
  TThreadPool& operator=(const TThreadPool&) = delete;

  // The process-wide pool, started on first use: one worker per hardware
  // thread the process may run on, at least two.
  static TThreadPool& Default();

  unsigned WorkerCount() const { return static_cast<unsigned>(FWorkers.size()); }

  // Runs Job on every worker and returns when each has returned from it. Callers
  // on several threads take turns. Called from a worker of this pool it would wait
  // for itself, so there it calls Job.Run once on the calling thread instead.
  void RunOnAll(TJob& Job);

private:
  void WorkerLoop();

  std::mutex FCallerLock;  // one job at a time
  std::mutex FLock;        // guards the fields below
  std::condition_variable FWake;
  std::condition_variable FDone;
  TJob* FJob = nullptr;
  std::uint64_t FGeneration = 0;
  unsigned FPending = 0;
  bool FStopping = false;
  std::vector<std::thread> FWorkers;
};
