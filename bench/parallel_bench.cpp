// Counts the primes in 1..Max with the window's own IsPrime, several ways in one
// process, round by round: each round runs every chosen variant once, in an
// order shuffled from round to round, so that the machine's drift hits all of them
// alike. The figures are the per-round (paired) ratios of each variant to the
// OpenMP and oneTBB runs of the same round: their median, with a bootstrap
// interval. See bench/README.md for the variants, the options and how to read it.
#include <omp.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/candidates.h"
#include "bench/plot.h"
#include "bench/probe.h"
#include "bench/reference_count.h"
#include "bench/stats.h"
#include "main_window/main_window.h"
#include "platform/gui/memo.h"
#include "platform/gui/strings.h"
#include "platform/rtl/atomic.h"
#include "platform/rtl/hand_out.h"
#include "platform/rtl/parallel.h"
#include "platform/rtl/processors.h"
#include "platform/rtl/thread_pool.h"

namespace {

// The known count for 1..MaxNumber; the sieve must agree with it.
constexpr std::uint32_t PrimesUpToMaxNumber = 3001134;
constexpr int DefaultRounds = 15;
constexpr int MinRoundsForInterval = 5;

[[noreturn]] void Fail(const std::string& Message) {
  std::fprintf(stderr, "parallel_bench: %s\n", Message.c_str());
  std::exit(EXIT_FAILURE);
}

struct TSettings {
  int Rounds = DefaultRounds;
  double Until = 0;     // stop when every interval is within ±Until (a fraction); 0: fixed rounds
  int MaxRounds = 60;   // the most rounds --until runs
  int SequentialRounds = 3;
  std::uint32_t Max = MaxNumber;
  int OmpChunk = 1024;  // of the same order as our chunk at the full range
  std::vector<unsigned> Threads;  // empty: the default pool's worker count, no sweep
  std::vector<std::string> Variants = {"OurParallelFor", "OpenMP", "oneTBB"};
  int Probe = 0;        // loops per engine to probe instead of timing rounds
  int GapMs = 100;      // the pause before each timed run
  std::string Csv = "parallel_bench.csv", Svg = "parallel_bench.svg";
};

std::vector<std::string> SplitList(std::string_view Text) {
  std::vector<std::string> Items;
  while (!Text.empty()) {
    const std::size_t Comma = Text.find(',');
    Items.emplace_back(Text.substr(0, Comma));
    if (Comma == std::string_view::npos) break;
    Text.remove_prefix(Comma + 1);
  }
  return Items;
}

template <class T>
T ParseNumber(std::string_view Name, std::string_view Text, T Least) {
  T Value{};
  const char* const End = Text.data() + Text.size();
  const auto Result = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != End || Value < Least)
    Fail("--" + std::string(Name) + " must be a number of at least " + std::to_string(Least) + ", not \"" +
         std::string(Text) + "\"");
  return Value;
}

TSettings ReadSettings(int argc, char** argv) {
  TSettings S;
  std::map<std::string, std::string, std::less<>> Given;
  // The environment variables first, then the command line.
  const std::pair<const char*, const char*> FromEnvironment[] = {
      {"MORVANE_BENCH_ROUNDS", "rounds"}, {"MORVANE_BENCH_MAX", "max"}, {"MORVANE_BENCH_OMP_CHUNK", "omp-chunk"}};
  for (const auto& [Env, Name] : FromEnvironment)
    if (const char* Text = std::getenv(Env)) Given[Name] = Text;
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    if (Arg == "--help" || Arg == "-h") {
      std::printf(
          "parallel_bench [--rounds=N | --until=PCT [--max-rounds=N]] [--threads=LIST] [--variants=LIST]\n"
          "               [--sequential-rounds=N] [--max=N] [--omp-chunk=N] [--gap-ms=N] [--csv=PATH] [--svg=PATH]\n"
          "               [--probe=N]\n"
          "See bench/README.md.\n");
      std::exit(EXIT_SUCCESS);
    }
    const std::size_t Equals = Arg.find('=');
    if (!Arg.starts_with("--") || Equals == std::string_view::npos) Fail("unknown argument \"" + std::string(Arg) + "\"");
    Given[std::string(Arg.substr(2, Equals - 2))] = std::string(Arg.substr(Equals + 1));
  }
  for (const auto& [Name, Text] : Given) {
    if (Name == "rounds")
      S.Rounds = ParseNumber<int>(Name, Text, 1);
    else if (Name == "until")
      S.Until = ParseNumber<double>(Name, Text, 0.1) / 100;
    else if (Name == "max-rounds")
      S.MaxRounds = ParseNumber<int>(Name, Text, MinRoundsForInterval);
    else if (Name == "sequential-rounds")
      S.SequentialRounds = ParseNumber<int>(Name, Text, 0);
    else if (Name == "max")
      S.Max = ParseNumber<std::uint32_t>(Name, Text, 1000);
    else if (Name == "omp-chunk")
      S.OmpChunk = ParseNumber<int>(Name, Text, 1);
    else if (Name == "gap-ms")
      S.GapMs = ParseNumber<int>(Name, Text, 0);
    else if (Name == "probe")
      S.Probe = ParseNumber<int>(Name, Text, 1);
    else if (Name == "csv")
      S.Csv = Text;
    else if (Name == "svg")
      S.Svg = Text;
    else if (Name == "variants")
      S.Variants = SplitList(Text);
    else if (Name == "threads") {
      for (const std::string& Item : SplitList(Text))
        S.Threads.push_back(Item == "all" ? std::max(2u, CountProcessors().Count) : ParseNumber<unsigned>(Name, Item, 1));
    } else
      Fail("unknown option --" + Name);
  }
  if (S.Max > MaxNumber) Fail("--max must not exceed " + std::to_string(MaxNumber));
  return S;
}

// The ways to count the primes in 1..High on a given number of threads.
class TEngines {
public:
  // Pool: the pool our parallel-for runs on (the default pool when null).
  TEngines(unsigned Threads, const TSettings& Settings)
      : FThreads(Threads), FSettings(Settings),
        FParallelism(tbb::global_control::max_allowed_parallelism, Threads) {
    if (Threads != TThreadPool::Default().WorkerCount()) FPool = std::make_unique<TThreadPool>(Threads);
  }

  unsigned Threads() const { return FThreads; }
  TThreadPool& Pool() { return FPool ? *FPool : TThreadPool::Default(); }
  // The pool of the candidate whose caller iterates too: one worker fewer.
  TThreadPool& SmallerPool() {
    if (!FSmallerPool) FSmallerPool = std::make_unique<TThreadPool>(FThreads - 1);
    return *FSmallerPool;
  }

  std::uint32_t Sequential(std::uint32_t High) {
    std::uint32_t Count = 0;
    for (std::uint32_t N = 1; N <= High; ++N)
      if (FWindow.IsPrime(N)) ++Count;
    return Count;
  }

  // As the window's parallel run does it; on the default pool unless swept.
  std::uint32_t OurParallelFor(std::uint32_t High) {
    FWindow.PrimesFound = 0;
    const auto Event = TIteratorEvent::Of<&TfrmMain::ParallelIteration>(&FWindow);
    const TLoopResult Result = FPool ? TParallel::For(*FPool, nullptr, 1, static_cast<int>(High), Event)
                                     : TParallel::For(nullptr, 1, static_cast<int>(High), Event);
    if (!Result.Completed) Fail("TParallel::For did not complete");
    return FWindow.PrimesFound;
  }

  std::uint32_t OpenMP(std::uint32_t High) {
    const TfrmMain& Window = FWindow;
    const int Last = static_cast<int>(High), Chunk = FSettings.OmpChunk, Threads = static_cast<int>(FThreads);
    std::uint32_t Count = 0;
#pragma omp parallel for schedule(dynamic, Chunk) num_threads(Threads)
    for (int N = 1; N <= Last; ++N)
      if (Window.IsPrime(static_cast<std::uint32_t>(N))) AtomicIncrement(Count);
    return Count;
  }

  // The thread count is capped by the global_control held here.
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

  // The shared count's cache line taken out: a count per thread on a line of its own.
  std::uint32_t OursPrivateCount(std::uint32_t High) {
    FPrivate.Reset();
    TParallel::For(Pool(), nullptr, 1, static_cast<int>(High),
                   TIteratorEvent::Of<&probe::TPrivateCount::Iteration>(&FPrivate));
    return FPrivate.Total();
  }
  std::uint32_t OneTbbPrivateCount(std::uint32_t High) {
    const TfrmMain& Window = FWindow;
    tbb::enumerable_thread_specific<TPaddedCount> Counts;
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(1, High + 1),
                      [&](const tbb::blocked_range<std::uint32_t>& Range) {
                        std::uint32_t& Count = Counts.local().Value;
                        for (std::uint32_t N = Range.begin(); N != Range.end(); ++N)
                          if (Window.IsPrime(N)) AtomicIncrement(Count);
                      });
    std::uint32_t Total = 0;
    for (const TPaddedCount& C : Counts) Total += C.Value;
    return Total;
  }

  // The candidate hand-outs, on the window's iteration.
  std::uint32_t Shrinking(std::uint32_t High) {
    return Candidate([&](int Low, std::uint64_t Count, TIteratorEvent Event) {
      candidates::TShrinking Job(Low, Count, Event, FThreads, 64, 4);
      Pool().RunOnAll(Job);
    }, High);
  }
  std::uint32_t Tapering(std::uint32_t High) {
    return Candidate([&](int Low, std::uint64_t Count, TIteratorEvent Event) {
      candidates::TTapering Job(Low, Count, Event, FThreads);
      Pool().RunOnAll(Job);
    }, High);
  }
  std::uint32_t TaperingCallerJoins(std::uint32_t High) {
    return Candidate([&](int Low, std::uint64_t Count, TIteratorEvent Event) {
      candidates::TTapering Job(Low, Count, Event, FThreads);
      candidates::RunWithCaller(SmallerPool(), Job);
    }, High);
  }
  std::uint32_t Stealing(std::uint32_t High) {
    return Candidate([&](int Low, std::uint64_t Count, TIteratorEvent Event) {
      candidates::TStealing Job(Low, Count, Event, FThreads, 1024);
      Pool().RunOnAll(Job);
    }, High);
  }
  // The hand-out before its end tapered off: fixed chunks to the end.
  std::uint32_t FixedChunks(std::uint32_t High) {
    return Candidate([&](int Low, std::uint64_t Count, TIteratorEvent Event) {
      candidates::TSharedCursor Job(Low, Count, Event, OurChunk(Count, FThreads));
      Pool().RunOnAll(Job);
    }, High);
  }
  // The window's own parallel run, its button's handler; its result line is kept.
  std::uint32_t WindowParallelRun(std::uint32_t High) {
    if (High != MaxNumber) return OurParallelFor(High);  // the warm-up: the window's range is fixed
    TStrings& Lines = *FWindow.mmoResults->Lines;
    const int Before = Lines.Count();
    FWindow.btnParallelForClick(nullptr);
    if (Lines.Count() != Before + 1) Fail("btnParallelForClick did not append exactly one line");
    const std::string Line = Lines.Get(Before).ToUtf8();
    WindowLines.push_back(Line);
    const std::size_t At = Line.rfind(": ");
    return At == std::string::npos ? 0 : static_cast<std::uint32_t>(std::strtoul(Line.c_str() + At + 2, nullptr, 10));
  }
  std::vector<std::string> WindowLines;

  std::uint32_t CallerJoins(std::uint32_t High) {
    return Candidate([&](int Low, std::uint64_t Count, TIteratorEvent Event) {
      candidates::TSharedCursor Job(Low, Count, Event, OurChunk(Count, FThreads));
      candidates::RunWithCaller(SmallerPool(), Job);
    }, High);
  }

  // One loop of Engine on the probe's iteration: where its time goes.
  void Probe(const std::string& Engine, std::uint32_t High, probe::TProbe& P) {
    const auto Event = TIteratorEvent::Of<&probe::TProbe::Iteration>(&P);
    const int Last = static_cast<int>(High), Chunk = FSettings.OmpChunk, Threads = static_cast<int>(FThreads);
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

  TfrmMain& Window() { return FWindow; }

private:
  struct alignas(64) TPaddedCount {
    std::uint32_t Value = 0;
  };

  // The parallel-for's full chunk: before its end tapered off, every chunk was this.
  static std::uint64_t OurChunk(std::uint64_t Count, unsigned Threads) { return THandOut(Count, Threads).Chunk(); }

  template <class TRun>
  std::uint32_t Candidate(TRun Run, std::uint32_t High) {
    FWindow.PrimesFound = 0;
    Run(1, std::uint64_t{High}, TIteratorEvent::Of<&TfrmMain::ParallelIteration>(&FWindow));
    return FWindow.PrimesFound;
  }

  const unsigned FThreads;
  const TSettings& FSettings;
  tbb::global_control FParallelism;
  std::unique_ptr<TThreadPool> FPool, FSmallerPool;
  TfrmMain FWindow{nullptr};
  probe::TPrivateCount FPrivate{FWindow};
};

struct TVariant {
  const char* Name;
  std::uint32_t (TEngines::*Count)(std::uint32_t);
  const char* What;
};

constexpr TVariant AllVariants[] = {
    {"Sequential", &TEngines::Sequential, "the plain loop of butForLoopClick"},
    {"OurParallelFor", &TEngines::OurParallelFor, "TParallel::For on ParallelIteration, as the window runs it"},
    {"OpenMP", &TEngines::OpenMP, "parallel for, schedule(dynamic, chunk)"},
    {"oneTBB", &TEngines::OneTbb, "parallel_for over a blocked_range, default partitioner"},
    {"Ours-private-count", &TEngines::OursPrivateCount, "ours, counting per thread on a line of its own"},
    {"oneTBB-private-count", &TEngines::OneTbbPrivateCount, "oneTBB, counting per thread on a line of its own"},
    {"Shrinking", &TEngines::Shrinking, "one cursor, chunks of what is left / (4 threads), at least 64"},
    {"Stealing", &TEngines::Stealing, "contiguous shares, chunks of 1024 from the front, steal half"},
    {"FixedChunks", &TEngines::FixedChunks, "the hand-out before this change: fixed chunks to the end"},
    {"WindowParallelRun", &TEngines::WindowParallelRun, "the window's btnParallelForClick; its lines are printed"},
    {"CallerJoins", &TEngines::CallerJoins, "our fixed chunks on threads-1 workers and the calling thread"},
    {"Tapering", &TEngines::Tapering, "THandOut's chunks, as TParallel::For takes them, in a job of the benchmark's"},
    {"TaperingCallerJoins", &TEngines::TaperingCallerJoins, "Tapering on threads-1 workers and the calling thread"},
};

const TVariant& FindVariant(std::string_view Name) {
  for (const TVariant& V : AllVariants)
    if (Name == V.Name) return V;
  std::string Known;
  for (const TVariant& V : AllVariants) Known += std::string(" ") + V.Name;
  Fail("unknown variant \"" + std::string(Name) + "\"; known:" + Known);
}

double TimeOne(TEngines& Engines, const TVariant& V, std::uint32_t High, std::uint32_t Expected) {
  const auto Start = std::chrono::steady_clock::now();
  const std::uint32_t Count = (Engines.*V.Count)(High);
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  if (Count != Expected)
    Fail(std::string(V.Name) + " counted " + std::to_string(Count) + " primes in 1.." + std::to_string(High) +
         ", expected " + std::to_string(Expected) + "; no figures reported");
  return Seconds;
}

// The result of the rounds at one thread count.
struct TRoundsResult {
  unsigned Threads = 0;
  int Rounds = 0;
  std::vector<const TVariant*> Variants;
  std::map<std::string, std::vector<double>> Seconds;  // by variant, per round
  std::string Anchor;                                  // the faster of OpenMP and oneTBB by median
};

double MedianOf(const TRoundsResult& R, const std::string& Name) {
  const auto It = R.Seconds.find(Name);
  return It == R.Seconds.end() ? 0 : Median(It->second);
}

std::string FasterAnchor(const TRoundsResult& R) {
  const bool Omp = R.Seconds.count("OpenMP") > 0, Tbb = R.Seconds.count("oneTBB") > 0;
  if (Omp && Tbb) return MedianOf(R, "OpenMP") < MedianOf(R, "oneTBB") ? "OpenMP" : "oneTBB";
  return Omp ? "OpenMP" : Tbb ? "oneTBB" : "";
}

// The widest relative half-width of the intervals of every parallel variant against every anchor.
double WidestInterval(const TRoundsResult& R) {
  double Widest = 0;
  for (const char* Anchor : {"OpenMP", "oneTBB"}) {
    if (!R.Seconds.count(Anchor)) continue;
    for (const TVariant* V : R.Variants) {
      if (V->Name == std::string_view("Sequential") || V->Name == std::string_view(Anchor)) continue;
      Widest = std::max(Widest, BootstrapMedian(PairedRatios(R.Seconds.at(V->Name), R.Seconds.at(Anchor))).RelativeHalfWidth());
    }
  }
  return Widest;
}

TRoundsResult RunRounds(TEngines& Engines, const TSettings& Settings, const std::vector<const TVariant*>& Variants,
                        std::uint32_t Expected, int SequentialRounds) {
  TRoundsResult R;
  R.Threads = Engines.Threads();
  R.Variants = Variants;
  const int Limit = Settings.Until > 0 ? Settings.MaxRounds : Settings.Rounds;
  std::printf("\n%u threads; ms per run:\n", R.Threads);
  // A new order every round (fixed seed), so that no variant always follows the
  // same one; and a pause before each run, in which the threads that OpenMP and
  // oneTBB keep spinning after their loops go to sleep instead of competing
  // with the next run.
  std::mt19937 Random(20261220);
  std::vector<const TVariant*> Order = Variants;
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
      const double Widest = WidestInterval(R);
      std::printf("   (widest interval ±%.1f %%)", Widest * 100);
      if (Widest <= Settings.Until) {
        std::printf("\n");
        break;
      }
    }
    std::printf("\n");
  }
  if (Settings.Until > 0 && WidestInterval(R) > Settings.Until)
    std::printf("--until: the intervals are still wider than ±%.1f %% after %d rounds\n", Settings.Until * 100,
                R.Rounds);
  R.Anchor = FasterAnchor(R);
  return R;
}

std::string Interval(const TEstimate& E) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.3f [%.3f, %.3f]", E.Median, E.Low, E.High);
  return Text;
}

void PrintTable(const TRoundsResult& R, const TSettings& Settings, double SequentialMedian) {
  std::printf("\nPrimes in 1..%u on %u threads (every parallel variant), %d interleaved rounds, OpenMP chunk %d\n",
              Settings.Max, R.Threads, R.Rounds, Settings.OmpChunk);
  std::printf("ratios: median of the per-round ratios [95 %% bootstrap interval]; above 1, slower than the anchor\n\n");
  std::printf("%-21s %9s %9s %9s %8s %6s  %-24s %-24s\n", "variant", "median ms", "min ms", "max ms", "speedup",
              "effic.", "/ oneTBB", "/ OpenMP");
  for (const TVariant* V : R.Variants) {
    const std::vector<double>& S = R.Seconds.at(V->Name);
    const double M = Median(S);
    std::printf("%-21s %9.1f %9.1f %9.1f", V->Name, M * 1e3, *std::min_element(S.begin(), S.end()) * 1e3,
                *std::max_element(S.begin(), S.end()) * 1e3);
    if (SequentialMedian > 0 && V->Name != std::string_view("Sequential"))
      std::printf(" %8.2f %6.3f", SequentialMedian / M, SequentialMedian / M / R.Threads);
    else
      std::printf(" %8s %6s", "-", "-");
    for (const char* Anchor : {"oneTBB", "OpenMP"}) {
      if (!R.Seconds.count(Anchor) || V->Name == std::string_view(Anchor) || V->Name == std::string_view("Sequential"))
        std::printf("  %-24s", "-");
      else
        std::printf("  %-24s", Interval(BootstrapMedian(PairedRatios(S, R.Seconds.at(Anchor)))).c_str());
    }
    std::printf("\n");
  }
  if (!R.Anchor.empty() && R.Seconds.count("OurParallelFor")) {
    const TEstimate E = BootstrapMedian(PairedRatios(R.Seconds.at("OurParallelFor"), R.Seconds.at(R.Anchor)));
    std::printf("\nOurParallelFor / %s (the faster anchor): %s: %s\n", R.Anchor.c_str(), Interval(E).c_str(),
                E.High < 1 ? "ahead" : E.Low > 1 ? "behind" : "level (the interval holds 1)");
  }
}

// Probes each engine's loops and prints where their time goes.
void PrintProbe(TEngines& Engines, const TSettings& Settings, std::uint32_t Expected) {
  probe::TProbe P(Engines.Window());
  std::printf("\nProbe: primes in 1..%u on %u threads, %d loops per engine, the window's iteration timed per call\n",
              Settings.Max, Engines.Threads(), Settings.Probe);
  std::printf("times in ms unless marked; per thread: min / median / max over the threads\n");
  for (const std::string& Engine : {std::string("OurParallelFor"), std::string("OpenMP"), std::string("oneTBB")}) {
    for (int Loop = 0; Loop < Settings.Probe; ++Loop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(Settings.GapMs));
      Engines.Probe(Engine, Settings.Max, P);
      if (P.Count != Expected) Fail(Engine + " counted " + std::to_string(P.Count) + " primes under the probe");
      const auto& Records = P.Records();
      std::vector<double> Busy, Outside, Stretches, Indices, StartUs, EndUs;
      std::uint64_t LastStretch = 0, LastReturn = 0, BusyTicks = 0;
      for (const auto& R : Records) {
        Busy.push_back(P.Milliseconds(R->Busy));
        Outside.push_back(P.Milliseconds(R->LastReturn - R->FirstCall - R->Busy));
        Stretches.push_back(static_cast<double>(R->Stretches));
        Indices.push_back(static_cast<double>(R->Indices));
        StartUs.push_back(P.Milliseconds(R->FirstCall - P.StartTicks()) * 1e3);
        LastStretch = std::max(LastStretch, R->LastStretchStart);
        LastReturn = std::max(LastReturn, R->LastReturn);
        BusyTicks += R->Busy;
      }
      for (const auto& R : Records) EndUs.push_back(P.Milliseconds(LastReturn - R->LastReturn));
      const auto Range = [](std::vector<double> V, const char* Format) {
        std::sort(V.begin(), V.end());
        char Text[96];
        std::snprintf(Text, sizeof Text, Format, V.front(), Median(V), V.back());
        return std::string(Text);
      };
      const double Wall = P.Milliseconds(P.EndTicks() - P.StartTicks());
      double Stretched = 0;
      for (double S : Stretches) Stretched += S;
      std::printf("\n%s, loop %d: wall %.1f, %zu threads called, busy %.1f%% of threads x wall\n", Engine.c_str(),
                  Loop + 1, Wall, Records.size(),
                  100 * P.Milliseconds(BusyTicks) / (Wall * static_cast<double>(Engines.Threads())));
      {
        // The threads' time from the loop's entry to the caller's return, split four ways.
        double Before = 0, InCalls = 0, Between = 0, After = 0;
        for (std::size_t I = 0; I < Records.size(); ++I) {
          Before += StartUs[I] / 1e3;
          InCalls += Busy[I];
          Between += Outside[I];
          After += P.Milliseconds(P.EndTicks() - Records[I]->LastReturn);
        }
        const double Total = Wall * static_cast<double>(Engines.Threads()) / 100;
        std::printf("  thread time        %.1f%% in calls, %.1f%% between calls, %.2f%% before the first call, "
                    "%.2f%% after the last return%s\n",
                    InCalls / Total, Between / Total, Before / Total, After / Total,
                    Records.size() < Engines.Threads() ? " (some threads made no call)" : "");
      }
      std::printf("  busy in calls      %s\n", Range(Busy, "%.1f / %.1f / %.1f").c_str());
      std::printf("  between calls      %s   (first call to last return, not in a call: hand-out, loop)\n",
                  Range(Outside, "%.2f / %.2f / %.2f").c_str());
      std::printf("  indices            %s\n", Range(Indices, "%.0f / %.0f / %.0f").c_str());
      std::printf("  stretches          %s   (%.0f in all; consecutive indices on one thread)\n",
                  Range(Stretches, "%.0f / %.0f / %.0f").c_str(), Stretched);
      std::printf("  first call         %s µs after the loop was entered (wake-up)\n",
                  Range(StartUs, "%.0f / %.0f / %.0f").c_str());
      std::printf("  done before last   %s   (each thread's last return, before the last thread's)\n",
                  Range(EndUs, "%.2f / %.2f / %.2f").c_str());
      std::printf("  tail               %.2f   (latest stretch started to last return)\n",
                  P.Milliseconds(LastReturn - LastStretch));
      std::printf("  caller back        %.0f µs after the last return\n", P.Milliseconds(P.EndTicks() - LastReturn) * 1e3);
      if (Loop + 1 == Settings.Probe) {
        std::printf("  per thread, in the order of their first calls:\n");
        std::printf("  %8s %9s %9s %9s %11s %11s\n", "busy ms", "between", "indices", "stretches", "first µs",
                    "before last");
        std::vector<const probe::TThreadRecord*> Order;
        for (const auto& R : Records) Order.push_back(R.get());
        std::sort(Order.begin(), Order.end(), [](auto* A, auto* B) { return A->FirstCall < B->FirstCall; });
        for (const probe::TThreadRecord* R : Order)
          std::printf("  %8.1f %9.2f %9llu %9llu %11.0f %11.2f\n", P.Milliseconds(R->Busy),
                      P.Milliseconds(R->LastReturn - R->FirstCall - R->Busy),
                      static_cast<unsigned long long>(R->Indices), static_cast<unsigned long long>(R->Stretches),
                      P.Milliseconds(R->FirstCall - P.StartTicks()) * 1e3, P.Milliseconds(LastReturn - R->LastReturn));
      }
    }
  }
}

void WriteCsv(const std::string& Path, const std::vector<TRoundsResult>& Results, double SequentialMedian) {
  std::FILE* File = std::fopen(Path.c_str(), "w");
  if (!File) Fail("cannot write " + Path);
  std::fprintf(File,
               "threads,variant,rounds,median_ms,min_ms,max_ms,speedup,efficiency,anchor,ratio_to_anchor,"
               "ratio_low,ratio_high\n");
  for (const TRoundsResult& R : Results)
    for (const TVariant* V : R.Variants) {
      const std::vector<double>& S = R.Seconds.at(V->Name);
      const double M = Median(S);
      const bool Paired = !R.Anchor.empty() && V->Name != std::string_view("Sequential");
      const TEstimate E = Paired ? BootstrapMedian(PairedRatios(S, R.Seconds.at(R.Anchor))) : TEstimate{};
      std::fprintf(File, "%u,%s,%zu,%.2f,%.2f,%.2f,%.3f,%.4f,%s,%.4f,%.4f,%.4f\n", R.Threads, V->Name, S.size(), M * 1e3,
                   *std::min_element(S.begin(), S.end()) * 1e3, *std::max_element(S.begin(), S.end()) * 1e3,
                   SequentialMedian > 0 ? SequentialMedian / M : 0,
                   SequentialMedian > 0 ? SequentialMedian / M / R.Threads : 0, Paired ? R.Anchor.c_str() : "", E.Median, E.Low,
                   E.High);
    }
  if (std::fclose(File) != 0) Fail("cannot write " + Path);
}

}  // namespace

int main(int argc, char** argv) {
  const TSettings Settings = ReadSettings(argc, argv);
  omp_set_dynamic(0);
  std::vector<const TVariant*> Variants;
  for (const std::string& Name : Settings.Variants)
    if (Name != "Sequential") Variants.push_back(&FindVariant(Name));
  if (Variants.empty()) Fail("--variants names no parallel variant");
  for (const TVariant* V : Variants)
    if (V->Name == std::string_view("WindowParallelRun") && (Settings.Max != MaxNumber || !Settings.Threads.empty()))
      Fail("WindowParallelRun counts 1.." + std::to_string(MaxNumber) + " on the default pool: leave --max and --threads out");
  const TVariant& SequentialVariant = FindVariant("Sequential");

  const std::uint32_t Expected = SievePrimeCount(Settings.Max);
  if (Settings.Max == MaxNumber && Expected != PrimesUpToMaxNumber)
    Fail("the sieve counted " + std::to_string(Expected) + " primes, not " + std::to_string(PrimesUpToMaxNumber));

  const bool Sweep = !Settings.Threads.empty();
  const std::vector<unsigned> Counts = Sweep ? Settings.Threads : std::vector<unsigned>{TThreadPool::Default().WorkerCount()};
  // Where the default pool's count came from, so that a figure from another machine can be read.
  const TProcessorCount Processors = CountProcessors();
  std::printf("parallel_bench: primes in 1..%u; %u processors usable (%s), default pool %u workers\n", Settings.Max,
              Processors.Count, Processors.Source.c_str(), TThreadPool::Default().WorkerCount());

  double SequentialMedian = 0;
  std::vector<TRoundsResult> Results;
  for (std::size_t C = 0; C < Counts.size(); ++C) {
    TEngines Engines(Counts[C], Settings);
    if (tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) != Counts[C])
      Fail("oneTBB does not run on " + std::to_string(Counts[C]) + " threads");
    // Untimed: every runtime starts its threads, and every variant is checked on a short range.
    const std::uint32_t WarmUpMax = std::min<std::uint32_t>(Settings.Max, 1000000);
    const std::uint32_t WarmUpExpected = SievePrimeCount(WarmUpMax);
    for (const TVariant* V : Variants) TimeOne(Engines, *V, WarmUpMax, WarmUpExpected);

    if (Settings.Probe > 0) {
      PrintProbe(Engines, Settings, Expected);
      continue;
    }
    // The plain loop runs in the first rounds of the first count only: it is the
    // speedup's base, and the longest run by far.
    std::vector<const TVariant*> Chosen = Variants;
    const bool WithSequential = C == 0 && Settings.SequentialRounds > 0;
    if (WithSequential) Chosen.insert(Chosen.begin(), &SequentialVariant);
    TRoundsResult R = RunRounds(Engines, Settings, Chosen, Expected, WithSequential ? Settings.SequentialRounds : 0);
    if (WithSequential) SequentialMedian = MedianOf(R, "Sequential");
    PrintTable(R, Settings, SequentialMedian);
    if (!Engines.WindowLines.empty()) {
      std::printf("\nThe window's result lines:\n");
      for (const std::string& Line : Engines.WindowLines) std::printf("  %s\n", Line.c_str());
    }
    Results.push_back(std::move(R));
  }
  if (Settings.Probe > 0) return EXIT_SUCCESS;

  if (Sweep) {
    std::printf("\nSweep: median ms per variant, and its ratio to the faster anchor at that count [95 %% interval]\n\n");
    std::printf("%7s", "threads");
    for (const TVariant* V : Variants) std::printf("  %-34s", V->Name);
    std::printf("\n");
    for (const TRoundsResult& R : Results) {
      std::printf("%7u", R.Threads);
      for (const TVariant* V : Variants) {
        const std::vector<double>& S = R.Seconds.at(V->Name);
        std::string Cell = std::to_string(static_cast<long>(Median(S) * 1e3 + 0.5)) + " ms";
        if (!R.Anchor.empty()) Cell += "  " + Interval(BootstrapMedian(PairedRatios(S, R.Seconds.at(R.Anchor))));
        std::printf("  %-34s", Cell.c_str());
      }
      std::printf("   (anchor %s)\n", R.Anchor.c_str());
    }
    WriteCsv(Settings.Csv, Results, SequentialMedian);
    std::printf("\nwrote %s\n", Settings.Csv.c_str());
    if (SequentialMedian > 0) {
      std::vector<plot::TSeries> Series;
      for (const TVariant* V : Variants) {
        plot::TSeries S{V->Name, {}, {}};
        for (const TRoundsResult& R : Results) {
          S.X.push_back(R.Threads);
          S.Y.push_back(SequentialMedian / MedianOf(R, V->Name));
        }
        Series.push_back(std::move(S));
      }
      if (!plot::WriteSpeedupSvg(Settings.Svg, "Primes in 1.." + std::to_string(Settings.Max) + ": speedup over the plain loop", Series))
        Fail("cannot write " + Settings.Svg);
      std::printf("wrote %s\n", Settings.Svg.c_str());
    }
  }
  return EXIT_SUCCESS;
}
