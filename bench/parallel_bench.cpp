// Counts the primes in 1..Max with the window's own IsPrime, several ways in one
// process, round by round: each round runs every chosen variant once, in an
// order shuffled from round to round, so that the machine's drift hits all of them
// alike. The figures are the per-round (paired) ratios of each variant to the
// OpenMP and oneTBB runs of the same round: their median, with a bootstrap
// interval. See bench/README.md for the variants, the options and how to read it.
//
// The parts: options (the command line), variants (the names --variants knows),
// engines (the ways to count), candidates.h and alternatives.cpp (other hand-outs
// as jobs for the pool), rounds (the timed rounds), reports (the tables and the
// probe), sweep (the thread counts' table, CSV and plot).
#include <omp.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bench/engines.h"
#include "bench/options.h"
#include "bench/reports.h"
#include "bench/rounds.h"
#include "bench/sweep.h"
#include "platform/rtl/thread_pool.h"

using namespace ParallelBench;

int main(int argc, char** argv) {
  const TSettings Settings = ReadSettings(argc, argv);
  omp_set_dynamic(0);
  const std::vector<const TVariant*> Variants = ChosenVariants(Settings);
  const std::uint32_t Expected = ExpectedCount(Settings.Max);
  const bool Sweep = !Settings.Threads.empty();
  const std::vector<unsigned> Counts =
      Sweep ? Settings.Threads : std::vector<unsigned>{TThreadPool::Default().WorkerCount()};
  PrintHeader(Settings);

  double SequentialMedian = 0;
  std::vector<TRoundsResult> Results;
  for (std::size_t C = 0; C < Counts.size(); ++C) {
    TEngines Engines(Counts[C], Settings);
    WarmUp(Engines, Variants, Settings.Max);
    if (Settings.Probe > 0) {
      PrintProbe(Engines, Settings, Expected);
      continue;
    }
    // The plain loop runs in the first rounds of the first count only: it is the
    // speedup's base, and the longest run by far.
    const int SequentialRounds = C == 0 ? Settings.SequentialRounds : 0;
    TRoundsResult R = RunRounds(Engines, Settings, Variants, Expected, SequentialRounds);
    if (SequentialRounds > 0) SequentialMedian = MedianOf(R, "Sequential");
    PrintTable(R, Settings, SequentialMedian);
    PrintWindowLines(Engines);
    Results.push_back(std::move(R));
  }
  if (Sweep && Settings.Probe == 0) ReportSweep(Settings, Variants, Results, SequentialMedian);
  return EXIT_SUCCESS;
}
