#include "bench/rounds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string_view>
#include <thread>

#include "bench/reference_count.h"
#include "bench/stats.h"
#include "tests/support/expected_counts.h"

namespace ParallelBench {

namespace {

double TimeOne(TEngines& Engines, const TVariant& V, std::uint32_t High, std::uint32_t Expected) {
  const auto Start = std::chrono::steady_clock::now();
  const std::uint32_t Count = Engines.Count(V, High);
  // The clock is read before the count is checked, so the check is not part of the time.
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  if (Count != Expected)
    Fail(std::string(V.Name) + " counted " + std::to_string(Count) + " primes in 1.." + std::to_string(High) +
         ", expected " + std::to_string(Expected) + "; no figures reported");
  return Seconds;
}

std::string FasterAnchor(const TRoundsResult& R) {
  const bool Omp = R.Seconds.count("OpenMP") > 0, Tbb = R.Seconds.count("oneTBB") > 0;
  // Equal medians choose oneTBB, since the comparison is strict.
  if (Omp && Tbb) return MedianOf(R, "OpenMP") < MedianOf(R, "oneTBB") ? "OpenMP" : "oneTBB";
  return Omp ? "OpenMP" : Tbb ? "oneTBB" : "";
}

// The widest relative half-width of the intervals of every parallel variant
// against every anchor, and against the variant of --against if there is one.
double WidestInterval(const TRoundsResult& R, const std::string& Against) {
  double Widest = 0;
  for (const char* Anchor : {"OpenMP", "oneTBB", Against.c_str()}) {
    if (!R.Seconds.count(Anchor)) continue;
    for (const TVariant* V : R.Variants) {
      if (V->Name == std::string_view("Sequential") || V->Name == std::string_view(Anchor)) continue;
      const TEstimate E = BootstrapMedian(PairedRatios(R.Seconds.at(V->Name), R.Seconds.at(Anchor)));
      Widest = std::max(Widest, E.RelativeHalfWidth());
    }
  }
  return Widest;
}

}  // namespace

std::uint32_t ExpectedCount(std::uint32_t Max) {
  const std::uint32_t Expected = SievePrimeCount(Max);
  // The known count holds for MaxNumber alone; for another range the sieve's result stands by
  // itself.
  if (Max == MaxNumber && Expected != PrimesUpToMaxNumber)
    Fail("the sieve counted " + std::to_string(Expected) + " primes, not " + std::to_string(PrimesUpToMaxNumber));
  return Expected;
}

void WarmUp(TEngines& Engines, const std::vector<const TVariant*>& Variants, std::uint32_t Max) {
  const std::uint32_t WarmUpMax = std::min<std::uint32_t>(Max, 1000000);
  // The shorter range has its own prime count, so the caller's expected count cannot be used here.
  const std::uint32_t WarmUpExpected = SievePrimeCount(WarmUpMax);
  for (const TVariant* V : Variants) TimeOne(Engines, *V, WarmUpMax, WarmUpExpected);
}

double MedianOf(const TRoundsResult& R, const std::string& Name) {
  const auto It = R.Seconds.find(Name);
  return It == R.Seconds.end() ? 0 : Median(It->second);
}

TRoundsResult RunRounds(TEngines& Engines, const TSettings& Settings, const std::vector<const TVariant*>& Variants,
                        std::uint32_t Expected, int SequentialRounds) {
  TRoundsResult R;
  R.Threads = Engines.Threads();
  // The plain loop first when it runs (pushed, not inserted at the front: GCC 12
  // at -O3 takes the insertion for a null dereference).
  if (SequentialRounds > 0) R.Variants.push_back(&FindVariant("Sequential"));
  for (const TVariant* V : Variants) R.Variants.push_back(V);
  const int Limit = Settings.Until > 0 ? Settings.MaxRounds : Settings.Rounds;
  std::printf("\n%u threads; ms per run:\n", R.Threads);
  // A new order every round (fixed seed), so that no variant always follows the
  // same one; and a pause before each run, in which the threads that OpenMP and
  // oneTBB keep spinning after their loops go to sleep instead of competing
  // with the next run.
  std::mt19937 Random(20261220);
  std::vector<const TVariant*> Order = R.Variants;
  for (int Round = 0; Round < Limit; ++Round) {
    std::printf("round %2d:", Round + 1);
    std::shuffle(Order.begin(), Order.end(), Random);
    for (const TVariant* Next : Order) {
      const TVariant& V = *Next;
      if (V.Name == std::string_view("Sequential") && Round >= SequentialRounds) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(Settings.GapMs));
      const double Seconds = TimeOne(Engines, V, Settings.Max, Expected);
      R.Seconds[V.Name].push_back(Seconds);
      std::printf("  %s %.1f", V.Name, Seconds * 1e3);
      std::fflush(stdout);
    }
    R.Rounds = Round + 1;
    if (Settings.Until > 0 && R.Rounds >= MinRoundsForInterval) {
      const double Widest = WidestInterval(R, Settings.Against);
      std::printf("   (widest interval ±%.1f %%)", Widest * 100);
      if (Widest <= Settings.Until) {
        std::printf("\n");
        break;
      }
    }
    std::printf("\n");
  }
  if (Settings.Until > 0 && WidestInterval(R, Settings.Against) > Settings.Until)
    std::printf("--until: the intervals are still wider than ±%.1f %% after %d rounds\n", Settings.Until * 100,
                R.Rounds);
  R.Anchor = FasterAnchor(R);
  return R;
}

}  // namespace ParallelBench
