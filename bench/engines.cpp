/*
 * Counts the primes in 1..High by a plain loop, the program's own pool, OpenMP, oneTBB or a
 * candidate job, with Count picking the way from the variant. The engines that bind
 * ParallelIteration here tally in the one window's PrimesFound: they clear it, run the loop to its
 * end and then read it, so two of them must not run at once on one object. The others return a
 * local or per-thread count. The constructor settles the thread count and the pool before any loop
 * runs, and ProbeLoop sends the same loops through a probe's iteration instead.
 */
#include "bench/engines.h"

#include <omp.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include <cstdlib>

#include "platform/gui/memo.h"
#include "platform/gui/strings.h"
#include "platform/rtl/atomic.h"
#include "platform/rtl/parallel.h"

namespace ParallelBench {

namespace {

// The alignment also rounds the size up to 64 bytes, so two threads' counts cannot fall on the
// same 64-byte line.
struct alignas(64) TPaddedCount {
  std::uint32_t Value = 0;
};

}  // namespace

// Settings is kept by reference and read again by the OpenMP loops, so it must outlive this
// object.
TEngines::TEngines(unsigned Threads, const TSettings& Settings)
    : FThreads(Threads), FSettings(Settings), FParallelism(tbb::global_control::max_allowed_parallelism, Threads) {
  if (Threads != TThreadPool::Default().WorkerCount()) FPool = std::make_unique<TThreadPool>(Threads);
  // When several controls are alive oneTBB applies the smallest limit, so a lower one set
  // elsewhere would leave fewer threads than asked for; the check catches that before anything is
  // timed.
  if (tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) != Threads)
    Fail("oneTBB does not run on " + std::to_string(Threads) + " threads");
}

// A variant that carries a candidate goes to the job path; otherwise its member pointer is called,
// so it must be set.
std::uint32_t TEngines::Count(const TVariant& V, std::uint32_t High) {
  return V.Candidate ? Candidate(*V.Candidate, High) : (this->*V.Engine)(High);
}

std::uint32_t TEngines::Sequential(std::uint32_t High) {
  std::uint32_t Count = 0;
  for (std::uint32_t N = 1; N <= High; ++N)
    if (FWindow.IsPrime(N)) ++Count;
  return Count;
}

std::uint32_t TEngines::OurParallelFor(std::uint32_t High) {
  // The iterations only add to PrimesFound, so without this the previous run's primes would be
  // counted again.
  FWindow.PrimesFound = 0;
  const auto Event = TIteratorEvent::Of<&TfrmMain::ParallelIteration>(&FWindow);
  const TLoopResult Result = FPool ? TParallel::For(*FPool, nullptr, 1, static_cast<int>(High), Event)
                                   : TParallel::For(nullptr, 1, static_cast<int>(High), Event);
  if (!Result.Completed) Fail("TParallel::For did not complete");
  return FWindow.PrimesFound;
}

std::uint32_t TEngines::OpenMP(std::uint32_t High) {
  const TfrmMain& Window = FWindow;
  const int Last = static_cast<int>(High), Chunk = FSettings.OmpChunk, Threads = static_cast<int>(FThreads);
  // Declared outside the parallel region, so the whole team shares it and the increment must be
  // atomic; N is private to each thread.
  std::uint32_t Count = 0;
#pragma omp parallel for schedule(dynamic, Chunk) num_threads(Threads)
  for (int N = 1; N <= Last; ++N)
    if (Window.IsPrime(static_cast<std::uint32_t>(N))) AtomicIncrement(Count);
  return Count;
}

std::uint32_t TEngines::OneTbb(std::uint32_t High) {
  const TfrmMain& Window = FWindow;
  std::uint32_t Count = 0;
  // blocked_range excludes its end, hence High + 1: for High = 1000 the range is [1, 1001) and
  // 1000 is still tested.
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(1, High + 1),
                    [&](const tbb::blocked_range<std::uint32_t>& Range) {
                      for (std::uint32_t N = Range.begin(); N != Range.end(); ++N)
                        if (Window.IsPrime(N)) AtomicIncrement(Count);
                    });
  return Count;
}

std::uint32_t TEngines::OpenMPEvent(std::uint32_t High) {
  FWindow.PrimesFound = 0;
  const auto Event = TIteratorEvent::Of<&TfrmMain::ParallelIteration>(&FWindow);
  const int Last = static_cast<int>(High), Chunk = FSettings.OmpChunk, Threads = static_cast<int>(FThreads);
#pragma omp parallel for schedule(dynamic, Chunk) num_threads(Threads)
  for (int N = 1; N <= Last; ++N) Event(nullptr, N);
  return FWindow.PrimesFound;
}

std::uint32_t TEngines::OneTbbEvent(std::uint32_t High) {
  FWindow.PrimesFound = 0;
  const auto Event = TIteratorEvent::Of<&TfrmMain::ParallelIteration>(&FWindow);
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(1, High + 1),
                    [&](const tbb::blocked_range<std::uint32_t>& Range) {
                      for (std::uint32_t N = Range.begin(); N != Range.end(); ++N) Event(nullptr, static_cast<int>(N));
                    });
  return FWindow.PrimesFound;
}

std::uint32_t TEngines::OursPrivateCount(std::uint32_t High) {
  // Reset comes before the loop and Total after it, so that the sum covers this run alone.
  FPrivate.Reset();
  TParallel::For(Pool(), nullptr, 1, static_cast<int>(High),
                 TIteratorEvent::Of<&Probe::TPrivateCount::Iteration>(&FPrivate));
  return FPrivate.Total();
}

std::uint32_t TEngines::OneTbbPrivateCount(std::uint32_t High) {
  const TfrmMain& Window = FWindow;
  tbb::enumerable_thread_specific<TPaddedCount> Counts;
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(1, High + 1),
                    [&](const tbb::blocked_range<std::uint32_t>& Range) {
                      // Looked up once per range rather than per number; the body stays on one
                      // thread, so the reference holds for the whole range. The increment is the
                      // same atomic one as in OneTbb, which leaves the place of the count as the
                      // main difference.
                      std::uint32_t& Count = Counts.local().Value;
                      for (std::uint32_t N = Range.begin(); N != Range.end(); ++N)
                        if (Window.IsPrime(N)) AtomicIncrement(Count);
                    });
  // parallel_for has returned, so nobody writes the counts any more. A thread that ran no range
  // has no entry, which adds nothing to the sum.
  std::uint32_t Total = 0;
  for (const TPaddedCount& C : Counts) Total += C.Value;
  return Total;
}

std::uint32_t TEngines::Tapering(std::uint32_t High) {
  FWindow.PrimesFound = 0;
  // The job works on offsets from Low: with High = 1000 it hands out 0..999, which become the
  // numbers 1..1000.
  Candidates::TTapering Job(1, std::uint64_t{High}, TIteratorEvent::Of<&TfrmMain::ParallelIteration>(&FWindow),
                            FThreads);
  Pool().RunOnAll(Job);
  return FWindow.PrimesFound;
}

std::uint32_t TEngines::WindowParallelRun(std::uint32_t High) {
  if (High != MaxNumber) return OurParallelFor(High);  // the warm-up: the window's range is fixed
  TStrings& Lines = *FWindow.mmoResults->Lines;
  // The count before the click is also the index of the line that the click appends.
  const int Before = Lines.Count();
  FWindow.btnParallelForClick(nullptr);
  if (Lines.Count() != Before + 1) Fail("btnParallelForClick did not append exactly one line");
  const std::string Line = Lines.Get(Before).ToUtf8();
  WindowLines.push_back(Line);
  // The number is taken from behind the last colon and space, so earlier colons in the line do no
  // harm: a line ending in ": 168" gives 168. A line without that separator gives 0.
  const std::size_t At = Line.rfind(": ");
  return At == std::string::npos ? 0 : static_cast<std::uint32_t>(std::strtoul(Line.c_str() + At + 2, nullptr, 10));
}

void TEngines::ProbeLoop(const std::string& Engine, std::uint32_t High, Probe::TProbe& P) {
  const auto Event = TIteratorEvent::Of<&Probe::TProbe::Iteration>(&P);
  const int Last = static_cast<int>(High), Chunk = FSettings.OmpChunk, Threads = static_cast<int>(FThreads);
  // Start and Finish enclose the loop directly; an unknown engine name ends the program between
  // them.
  P.Start();
  if (Engine == "OurParallelFor") {
    TParallel::For(Pool(), nullptr, 1, Last, Event);
  } else if (Engine == "OpenMP") {
#pragma omp parallel for schedule(dynamic, Chunk) num_threads(Threads)
    for (int N = 1; N <= Last; ++N) Event(nullptr, N);
  } else if (Engine == "oneTBB") {
    tbb::parallel_for(tbb::blocked_range<int>(1, Last + 1), [&](const tbb::blocked_range<int>& Range) {
      for (int N = Range.begin(); N != Range.end(); ++N) Event(nullptr, N);
    });
  } else {
    Fail("--probe knows OurParallelFor, OpenMP and oneTBB, not " + Engine);
  }
  P.Finish();
}

std::uint32_t TEngines::Candidate(const Candidates::TCandidate& C, std::uint32_t High) {
  FWindow.PrimesFound = 0;
  // Built anew for every run, because a job's cursor only moves forward: a used one stands at or
  // past its end and would hand out nothing.
  const std::unique_ptr<Candidates::TLoop> Job =
      C.Make(1, std::uint64_t{High}, TIteratorEvent::Of<&TfrmMain::ParallelIteration>(&FWindow), FWindow, FThreads);
  Pool().RunOnAll(*Job);
  return FWindow.PrimesFound;
}

}  // namespace ParallelBench
