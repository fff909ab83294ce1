// Counts the primes in 1..Max four ways in one process, round by round, each
// round running every variant once (the order rotating from round to round):
//   Sequential      the plain loop of butForLoopClick, a local count;
//   OurParallelFor  TParallel::For on the window's ParallelIteration, as the
//                   parallel run does it;
//   OpenMP          parallel for, schedule(dynamic, 1024 by default);
//   oneTBB          parallel_for over a blocked_range, default partitioner.
// All call the window's own IsPrime; the parallel ones count with one atomic
// increment per prime, on the same number of threads: the workers of our
// default pool. Ends with the medians and the ratios that follow from them.
//
// Options (or the environment variables in brackets), besides benchmark's own:
//   --rounds=N     rounds, each a timed run of every variant (MORVANE_BENCH_ROUNDS; 5)
//   --max=N        the last number tested, at most MaxNumber (MORVANE_BENCH_MAX; MaxNumber)
//   --omp-chunk=N  OpenMP's dynamic chunk (MORVANE_BENCH_OMP_CHUNK; 1024)
#include <benchmark/benchmark.h>
#include <omp.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/reference_count.h"
#include "main_window/main_window.h"
#include "platform/rtl/atomic.h"
#include "platform/rtl/parallel.h"
#include "platform/rtl/thread_pool.h"

namespace {

// The known count for 1..MaxNumber; the sieve must agree with it.
constexpr std::uint32_t PrimesUpToMaxNumber = 3001134;

[[noreturn]] void Fail(const std::string& Message) {
  std::fprintf(stderr, "parallel_bench: %s\n", Message.c_str());
  std::exit(EXIT_FAILURE);
}

struct TSettings {
  int Rounds = 5;
  std::uint32_t Max = MaxNumber;
  int OmpChunk = 1024;  // of the same order as our chunk at the full range
};

// Sets Value from the environment variable Env, then from a --Name=V argument,
// which it removes from argv. Value stays as it is if neither is given.
template <class T>
void ReadOption(int& argc, char** argv, std::string_view Name, const char* Env, T& Value) {
  const auto Parse = [&](std::string_view Text) {
    const char* const End = Text.data() + Text.size();
    const auto Result = std::from_chars(Text.data(), End, Value);
    if (Text.empty() || Result.ec != std::errc() || Result.ptr != End || Value < 1)
      Fail("--" + std::string(Name) + " must be a positive number, not \"" + std::string(Text) + "\"");
  };
  if (const char* Text = std::getenv(Env)) Parse(Text);
  const std::string Prefix = "--" + std::string(Name) + "=";
  for (int I = 1; I < argc;) {
    const std::string_view Arg = argv[I];
    if (!Arg.starts_with(Prefix)) {
      ++I;
      continue;
    }
    Parse(Arg.substr(Prefix.size()));
    std::copy(argv + I + 1, argv + argc + 1, argv + I);  // argv[argc] is the null pointer
    --argc;
  }
}

TSettings ReadSettings(int& argc, char** argv) {
  TSettings Settings;
  ReadOption(argc, argv, "rounds", "MORVANE_BENCH_ROUNDS", Settings.Rounds);
  ReadOption(argc, argv, "max", "MORVANE_BENCH_MAX", Settings.Max);
  ReadOption(argc, argv, "omp-chunk", "MORVANE_BENCH_OMP_CHUNK", Settings.OmpChunk);
  if (Settings.Max > MaxNumber) Fail("--max must not exceed " + std::to_string(MaxNumber));
  return Settings;
}

// The four ways to count the primes in 1..High.
class TCounters {
public:
  explicit TCounters(unsigned Workers, int OmpChunk) : FThreads(static_cast<int>(Workers)), FOmpChunk(OmpChunk) {}

  std::uint32_t Sequential(std::uint32_t High) {
    std::uint32_t Count = 0;
    for (std::uint32_t N = 1; N <= High; ++N)
      if (FWindow.IsPrime(N)) ++Count;
    return Count;
  }

  std::uint32_t OurParallelFor(std::uint32_t High) {
    FWindow.PrimesFound = 0;
    const TLoopResult Result = TParallel::For(nullptr, 1, static_cast<int>(High),
                                              TIteratorEvent::Of<&TfrmMain::ParallelIteration>(&FWindow));
    if (!Result.Completed) Fail("TParallel::For did not complete");
    return FWindow.PrimesFound;
  }

  std::uint32_t OpenMP(std::uint32_t High) {
    const TfrmMain& Window = FWindow;
    const int Last = static_cast<int>(High);
    std::uint32_t Count = 0;
#pragma omp parallel for schedule(dynamic, FOmpChunk) num_threads(FThreads)
    for (int N = 1; N <= Last; ++N)
      if (Window.IsPrime(static_cast<std::uint32_t>(N))) AtomicIncrement(Count);
    return Count;
  }

  // The thread count is capped by the global_control that main holds.
  std::uint32_t OneTbb(std::uint32_t High) {
    const TfrmMain& Window = FWindow;
    std::uint32_t Count = 0;
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(1, High + 1),
                      [&](const tbb::blocked_range<std::uint32_t>& Range) {
                        for (std::uint32_t N = Range.begin(); N != Range.end(); ++N)
                          if (Window.IsPrime(N)) AtomicIncrement(Count);
                      });
    return Count;
  }

  // The size of the team that OpenMP gives a region with our num_threads.
  int OpenMPTeamSize() const {
    int Size = 0;
#pragma omp parallel num_threads(FThreads)
    {
#pragma omp single
      Size = omp_get_num_threads();
    }
    return Size;
  }

private:
  TfrmMain FWindow{nullptr};
  const int FThreads;
  const int FOmpChunk;
};

struct TVariant {
  const char* Name;
  std::uint32_t (TCounters::*Count)(std::uint32_t);
};

constexpr TVariant Variants[] = {
    {"Sequential", &TCounters::Sequential},
    {"OurParallelFor", &TCounters::OurParallelFor},
    {"OpenMP", &TCounters::OpenMP},
    {"oneTBB", &TCounters::OneTbb},
};
constexpr std::size_t VariantCount = std::size(Variants);

// The console output, its context printed once for all the rounds, and the wall
// time of every successful run, by variant.
class TCollectingReporter final : public benchmark::ConsoleReporter {
public:
  TCollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  bool ReportContext(const Context& C) override {
    if (FContextShown) return true;
    FContextShown = true;
    return ConsoleReporter::ReportContext(C);
  }

  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
      if (R.run_type != Run::RT_Iteration) continue;
      if (R.error_occurred)
        FFailures.push_back(R.run_name.function_name + ": " + R.error_message);
      else
        FSeconds[R.run_name.function_name].push_back(R.real_accumulated_time / static_cast<double>(R.iterations));
    }
  }

  const std::vector<double>& Seconds(const std::string& Variant) { return FSeconds[Variant]; }
  const std::vector<std::string>& Failures() const { return FFailures; }

private:
  bool FContextShown = false;
  std::map<std::string, std::vector<double>> FSeconds;
  std::vector<std::string> FFailures;
};

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const std::size_t Half = Values.size() / 2;
  return Values.size() % 2 ? Values[Half] : (Values[Half - 1] + Values[Half]) / 2;
}

void PrintTable(TCollectingReporter& Reporter, const TSettings& Settings, unsigned Workers) {
  double Medians[VariantCount];
  for (std::size_t I = 0; I < VariantCount; ++I) {
    const std::vector<double>& Seconds = Reporter.Seconds(Variants[I].Name);
    if (Seconds.size() != static_cast<std::size_t>(Settings.Rounds))
      Fail(std::string(Variants[I].Name) + " has " + std::to_string(Seconds.size()) + " timed runs, not " +
           std::to_string(Settings.Rounds));
    Medians[I] = Median(Seconds);
  }
  const double Sequential = Medians[0], Ours = Medians[1];
  const std::size_t Anchor = Medians[2] <= Medians[3] ? 2 : 3;

  std::printf("\nPrimes in 1..%u: median wall time over %d interleaved rounds\n", Settings.Max, Settings.Rounds);
  std::printf("worker threads %u (every parallel variant), hardware_concurrency %u, OpenMP chunk %d\n\n", Workers,
              std::thread::hardware_concurrency(), Settings.OmpChunk);
  std::printf("%-16s %11s %11s %11s %9s %11s\n", "variant", "median ms", "min ms", "max ms", "speedup", "efficiency");
  for (std::size_t I = 0; I < VariantCount; ++I) {
    const std::vector<double>& Seconds = Reporter.Seconds(Variants[I].Name);
    const double Speedup = Sequential / Medians[I];
    std::printf("%-16s %11.2f %11.2f %11.2f %9.2f", Variants[I].Name, Medians[I] * 1e3,
                *std::min_element(Seconds.begin(), Seconds.end()) * 1e3,
                *std::max_element(Seconds.begin(), Seconds.end()) * 1e3, Speedup);
    if (I == 0)
      std::printf(" %11s\n", "-");
    else
      std::printf(" %11.3f\n", Speedup / Workers);
  }
  std::printf("\nOurParallelFor / %s (the faster anchor): %.3f  (wall-time ratio; above 1, ours is slower)\n",
              Variants[Anchor].Name, Ours / Medians[Anchor]);
}

}  // namespace

int main(int argc, char** argv) {
  const TSettings Settings = ReadSettings(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;

  const unsigned Workers = TThreadPool::Default().WorkerCount();
  // Counts the calling thread, which takes part in oneTBB's loops.
  tbb::global_control Parallelism(tbb::global_control::max_allowed_parallelism, Workers);
  omp_set_dynamic(0);
  TCounters Counters(Workers, Settings.OmpChunk);

  const std::uint32_t Expected = SievePrimeCount(Settings.Max);
  if (Settings.Max == MaxNumber && Expected != PrimesUpToMaxNumber)
    Fail("the sieve counted " + std::to_string(Expected) + " primes, not " + std::to_string(PrimesUpToMaxNumber));

  // Before anything is timed: every runtime starts its threads, each variant is
  // checked on a short range, and the thread counts are confirmed.
  const std::uint32_t WarmUpMax = std::min<std::uint32_t>(Settings.Max, 1000000);
  const std::uint32_t WarmUpExpected = SievePrimeCount(WarmUpMax);
  for (const TVariant& Variant : Variants) {
    const std::uint32_t Count = (Counters.*Variant.Count)(WarmUpMax);
    if (Count != WarmUpExpected)
      Fail(std::string(Variant.Name) + " counted " + std::to_string(Count) + " primes in 1.." +
           std::to_string(WarmUpMax) + ", expected " + std::to_string(WarmUpExpected));
  }
  if (Counters.OpenMPTeamSize() != static_cast<int>(Workers))
    Fail("OpenMP gives " + std::to_string(Counters.OpenMPTeamSize()) + " threads, not " + std::to_string(Workers));
  if (tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) != Workers)
    Fail("oneTBB does not run on " + std::to_string(Workers) + " threads");

  for (const TVariant& Variant : Variants)
    benchmark::RegisterBenchmark(Variant.Name,
                                 [&Counters, &Variant, &Settings, Expected](benchmark::State& State) {
                                   std::uint32_t Count = 0;
                                   for (auto _ : State) Count = (Counters.*Variant.Count)(Settings.Max);
                                   State.counters["primes"] = Count;
                                   if (Count != Expected) {
                                     std::fprintf(stderr, "parallel_bench: %s counted %u primes in 1..%u, expected %u\n",
                                                  Variant.Name, Count, Settings.Max, Expected);
                                     State.SkipWithError("wrong prime count");
                                   }
                                 })
        ->Iterations(1)
        ->Repetitions(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);

  TCollectingReporter Reporter;
  for (int Round = 0; Round < Settings.Rounds; ++Round)
    for (std::size_t I = 0; I < VariantCount; ++I) {
      const TVariant& Variant = Variants[(I + static_cast<std::size_t>(Round)) % VariantCount];
      if (benchmark::RunSpecifiedBenchmarks(&Reporter, std::string("^") + Variant.Name + "/") != 1)
        Fail(std::string("no single benchmark matched ") + Variant.Name);
    }
  benchmark::Shutdown();

  if (!Reporter.Failures().empty()) {
    for (const std::string& Failure : Reporter.Failures()) std::fprintf(stderr, "parallel_bench: %s\n", Failure.c_str());
    Fail("some runs failed; no figures reported");
  }
  PrintTable(Reporter, Settings, Workers);
  return EXIT_SUCCESS;
}
