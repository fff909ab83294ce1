#pragma once

// The ways to count the primes in 1..High.
#include <oneapi/tbb/global_control.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/candidates.h"
#include "bench/options.h"
#include "bench/probe.h"
#include "bench/variants.h"
#include "main_window/main_window.h"
#include "platform/rtl/thread_pool.h"

namespace ParallelBench {

// Every engine on Threads threads, each counting with the window's IsPrime and
// returning its count. Holds oneTBB's thread limit while it lives, and ends the
// program if oneTBB does not take it.
class TEngines {
public:
  TEngines(unsigned Threads, const TSettings& Settings);

  unsigned Threads() const { return FThreads; }
  // The pool our parallel-for runs on: the default pool unless Threads differs from its count.
  TThreadPool& Pool() { return FPool ? *FPool : TThreadPool::Default(); }
  TfrmMain& Window() { return FWindow; }

  std::uint32_t Count(const TVariant& V, std::uint32_t High);

  // The plain loop of butForLoopClick, with a local count.
  std::uint32_t Sequential(std::uint32_t High);
  // As the window's parallel run does it; on the default pool unless swept.
  std::uint32_t OurParallelFor(std::uint32_t High);
  std::uint32_t OpenMP(std::uint32_t High);
  // The thread count is capped by the global_control held here.
  std::uint32_t OneTbb(std::uint32_t High);
  // OpenMP and oneTBB calling the iteration as our loop does: the window's
  // ParallelIteration through the same TIteratorEvent, per index, counting in PrimesFound.
  std::uint32_t OpenMPEvent(std::uint32_t High);
  std::uint32_t OneTbbEvent(std::uint32_t High);
  // The shared count's cache line taken out: a count per thread on a line of its own.
  std::uint32_t OursPrivateCount(std::uint32_t High);
  std::uint32_t OneTbbPrivateCount(std::uint32_t High);
  // The tapering cursor as a job in the candidates' frame: what they are measured against.
  std::uint32_t Tapering(std::uint32_t High);
  // The window's own parallel run, its button's handler; its result line is kept in WindowLines.
  std::uint32_t WindowParallelRun(std::uint32_t High);
  std::vector<std::string> WindowLines;

  // One loop of Engine (OurParallelFor, OpenMP or oneTBB) on the probe's iteration: where its time goes.
  void ProbeLoop(const std::string& Engine, std::uint32_t High, Probe::TProbe& P);

private:
  std::uint32_t Candidate(const Candidates::TCandidate& C, std::uint32_t High);

  const unsigned FThreads;
  const TSettings& FSettings;
  tbb::global_control FParallelism;
  std::unique_ptr<TThreadPool> FPool;
  TfrmMain FWindow{nullptr};
  Probe::TPrivateCount FPrivate{FWindow};
};

}  // namespace ParallelBench
