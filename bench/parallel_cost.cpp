// Times the parallel run as the window does it, btnParallelForClick on the
// default pool, against the one-cursor hand-out the loop used before (THandOut's
// tapering chunks, as Candidates::TTapering runs them) on the same pool,
// alternating which runs first over several rounds, and prints the medians and the
// median of the per-round ratios with its 95 % interval: what the loop's shares
// gain over the cursor where oneTBB is not there to compare, under Wine too.
//
// Usage: parallel_cost [--rounds=N]   (or MORVANE_BENCH_ROUNDS=N; default 9)
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/candidates.h"
#include "bench/cost_program.h"
#include "bench/reference_count.h"
#include "bench/stats.h"
#include "main_window/main_window.h"
#include "platform/rtl/thread_pool.h"
#include "tests/support/expected_counts.h"

using namespace CostProgram;

int main(int argc, char** argv) {
  CostProgram::Name = "parallel_cost";
  const int Rounds = ReadRounds(argc, argv, 9);
  const std::uint32_t Expected = ExpectedCount();

  TfrmMain Window(nullptr);
  TThreadPool& Pool = TThreadPool::Default();
  std::vector<double> WindowMs, CursorMs;

  const auto RunWindow = [&] {
    const int Before = Window.mmoResults->Lines->Count();
    const auto Start = std::chrono::steady_clock::now();
    Window.btnParallelForClick(Window.butParallelLoop);
    const double Elapsed = MillisecondsSince(Start);
    if (Window.mmoResults->Lines->Count() != Before + 1) Fail("btnParallelForClick did not append exactly one line");
    const std::string Line = Window.mmoResults->Lines->Get(Before).ToUtf8();
    if (!Line.ends_with(", Primes found: " + std::to_string(Expected))) Fail("unexpected result line: " + Line);
    WindowMs.push_back(Elapsed);
    std::printf("  window  %9.1f ms  (%s)\n", Elapsed, Line.c_str());
  };
  const auto RunCursor = [&] {
    Window.PrimesFound = 0;
    Candidates::TTapering Job(1, MaxNumber, TIteratorEvent::Of<&TfrmMain::ParallelIteration>(&Window),
                              Pool.WorkerCount());
    const auto Start = std::chrono::steady_clock::now();
    Pool.RunOnAll(Job);
    const double Elapsed = MillisecondsSince(Start);
    if (Window.PrimesFound != Expected)
      Fail("the cursor found " + std::to_string(Window.PrimesFound) + " primes, expected " + std::to_string(Expected));
    CursorMs.push_back(Elapsed);
    std::printf("  cursor  %9.1f ms\n", Elapsed);
  };

  std::printf("Parallel count of the primes in 1..%u on %u workers, %d rounds, alternating which runs first\n",
              MaxNumber, Pool.WorkerCount(), Rounds);
  for (int Round = 0; Round < Rounds; ++Round) {
    std::printf("round %d\n", Round + 1);
    if (Round % 2 == 0) {
      RunWindow();
      RunCursor();
    } else {
      RunCursor();
      RunWindow();
    }
    std::fflush(stdout);
  }

  const TEstimate Ratio = BootstrapMedian(PairedRatios(WindowMs, CursorMs));
  std::printf("\nmedian btnParallelForClick  %9.1f ms\n", Median(WindowMs));
  std::printf("median one cursor           %9.1f ms\n", Median(CursorMs));
  std::printf(
      "window / cursor             %9.3f [%.3f, %.3f]  (median of the per-round ratios, 95 %% interval;"
      " above 1, the window's run is slower)\n",
      Ratio.Median, Ratio.Low, Ratio.High);
  return EXIT_SUCCESS;
}
