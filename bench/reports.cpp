/*
 * Turns timed rounds and probe records into the benchmark's console output. PrintTable takes the
 * per-variant seconds of one TRoundsResult, reduces them to medians and pairs them round by round
 * with the anchors through PairedRatios and BootstrapMedian, and Interval formats the outcome.
 * PrintProbe runs loops itself, one engine after another through a single shared TProbe, and works
 * out each loop's figures from the thread records before the next loop replaces them. The rounds
 * hold seconds and the probe holds counter ticks; both are converted as the figures are worked
 * out.
 */
#include "bench/reports.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/rtl/processors.h"
#include "platform/rtl/thread_pool.h"

namespace ParallelBench {

void PrintHeader(const TSettings& Settings) {
  // Where the default pool's count came from, so that a figure from another machine can be read.
  const TProcessorCount Processors = CountProcessors();
  std::printf("parallel_bench: primes in 1..%u; %u processors usable (%s), default pool %u workers\n", Settings.Max,
              Processors.Count, Processors.Source.c_str(), TThreadPool::Default().WorkerCount());
}

// For ratios near 1 the text is about 20 characters, which fits the 24-character columns of
// PrintTable. snprintf cuts an oversized result short instead of writing past Text.
std::string Interval(const TEstimate& E) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.3f [%.3f, %.3f]", E.Median, E.Low, E.High);
  return Text;
}

void PrintTable(const TRoundsResult& R, const TSettings& Settings, double SequentialMedian) {
  std::printf("\nPrimes in 1..%u on %u threads (every parallel variant), %d interleaved rounds, OpenMP chunk %d\n",
              Settings.Max, R.Threads, R.Rounds, Settings.OmpChunk);
  std::printf("ratios: median of the per-round ratios [95 %% bootstrap interval]; above 1, slower than the anchor\n\n");
  std::printf("%-26s %9s %9s %9s %8s %6s  %-24s %-24s", "variant", "median ms", "min ms", "max ms", "speedup", "effic.",
              "/ oneTBB", "/ OpenMP");
  if (!Settings.Against.empty()) std::printf("  / %s", Settings.Against.c_str());
  std::printf("\n");
  for (const TVariant* V : R.Variants) {
    const std::vector<double>& S = R.Seconds.at(V->Name);
    // Medians are in seconds, like SequentialMedian, so the speedup needs no conversion and the
    // factor 1e3 is for display. With a sequential median of 8.0 s, M = 1.25 s and 8 threads, the
    // speedup is 6.40 and the efficiency 0.800.
    const double M = Median(S);
    std::printf("%-26s %9.1f %9.1f %9.1f", V->Name, M * 1e3, *std::min_element(S.begin(), S.end()) * 1e3,
                *std::max_element(S.begin(), S.end()) * 1e3);
    // Comparing with a string_view compares the characters; two plain char pointers would be
    // compared by address.
    if (SequentialMedian > 0 && V->Name != std::string_view("Sequential"))
      std::printf(" %8.2f %6.3f", SequentialMedian / M, SequentialMedian / M / R.Threads);
    else
      std::printf(" %8s %6s", "-", "-");
    // Stays null when no extra variant was asked for, so the loop below skips it and the row has
    // as many columns as the heading.
    const char* const Against = Settings.Against.empty() ? nullptr : Settings.Against.c_str();
    for (const char* Anchor : {"oneTBB", "OpenMP", Against}) {
      if (!Anchor) continue;
      // A dash keeps the columns aligned where there is no ratio to show: the anchor was not
      // timed, the row is the anchor itself, or it is the plain loop.
      if (!R.Seconds.count(Anchor) || V->Name == std::string_view(Anchor) || V->Name == std::string_view("Sequential"))
        std::printf("  %-24s", "-");
      else
        std::printf("  %-24s", Interval(BootstrapMedian(PairedRatios(S, R.Seconds.at(Anchor)))).c_str());
    }
    std::printf("\n");
  }
  // Needs at least one timed anchor and our own loop. The verdict depends on the whole interval,
  // not on the median: [0.950, 0.990] is ahead, [1.004, 1.020] is behind, and [0.996, 1.036] is
  // level because it holds 1.
  if (!R.Anchor.empty() && R.Seconds.count("OurParallelFor")) {
    const TEstimate E = BootstrapMedian(PairedRatios(R.Seconds.at("OurParallelFor"), R.Seconds.at(R.Anchor)));
    std::printf("\nOurParallelFor / %s (the faster anchor): %s: %s\n", R.Anchor.c_str(), Interval(E).c_str(),
                E.High < 1  ? "ahead"
                : E.Low > 1 ? "behind"
                            : "level (the interval holds 1)");
  }
}

// Probes each engine's loops and prints where their time goes.
void PrintProbe(TEngines& Engines, const TSettings& Settings, std::uint32_t Expected) {
  // One probe serves all the loops. TProbe::Start clears the records, so references and pointers
  // into them hold for one loop at most.
  Probe::TProbe P(Engines.Window());
  std::printf("\nProbe: primes in 1..%u on %u threads, %d loops per engine, the window's iteration timed per call\n",
              Settings.Max, Engines.Threads(), Settings.Probe);
  std::printf("times in ms unless marked; per thread: min / median / max over the threads\n");
  for (const std::string& Engine : {std::string("OurParallelFor"), std::string("OpenMP"), std::string("oneTBB")}) {
    for (int Loop = 0; Loop < Settings.Probe; ++Loop) {
      // The pause lets threads that a previous engine left spinning go to sleep, so that they do
      // not compete with the loop being probed.
      std::this_thread::sleep_for(std::chrono::milliseconds(Settings.GapMs));
      Engines.ProbeLoop(Engine, Settings.Max, P);
      if (P.Count != Expected) Fail(Engine + " counted " + std::to_string(P.Count) + " primes under the probe");
      const auto& Records = P.Records();
      std::vector<double> Busy, Outside, Stretches, Indices, StartUs, EndUs;
      std::uint64_t LastStretch = 0, LastReturn = 0, BusyTicks = 0;
      for (const auto& R : Records) {
        Busy.push_back(P.Milliseconds(R->Busy));
        // A thread's calls do not overlap, so Busy cannot exceed the span from first call to last
        // return. With a first call at tick 100, a last return at 1000 and 850 busy ticks, 50
        // ticks were spent outside the calls.
        Outside.push_back(P.Milliseconds(R->LastReturn - R->FirstCall - R->Busy));
        Stretches.push_back(static_cast<double>(R->Stretches));
        Indices.push_back(static_cast<double>(R->Indices));
        StartUs.push_back(P.Milliseconds(R->FirstCall - P.StartTicks()) * 1e3);
        LastStretch = std::max(LastStretch, R->LastStretchStart);
        LastReturn = std::max(LastReturn, R->LastReturn);
        BusyTicks += R->Busy;
      }
      // A second pass, because LastReturn is the maximum over the threads and is known once the
      // first pass has seen every record.
      for (const auto& R : Records) EndUs.push_back(P.Milliseconds(LastReturn - R->LastReturn));
      // Least / median / most, with Decimals decimals.
      const auto Range = [](std::vector<double> V, int Decimals) {
        // V is a copy, so sorting it leaves the caller's vector in the order of Records. front and
        // back need at least one value, that is, at least one thread that made a call.
        std::sort(V.begin(), V.end());
        char Text[96];
        std::snprintf(Text, sizeof Text, "%.*f / %.*f / %.*f", Decimals, V.front(), Decimals, Median(V), Decimals,
                      V.back());
        return std::string(Text);
      };
      const double Wall = P.Milliseconds(P.EndTicks() - P.StartTicks());
      double Stretched = 0;
      for (double S : Stretches) Stretched += S;
      // The share is taken of Engines.Threads(), not of the threads that called, so an idle thread
      // lowers it. With 4 threads, a wall time of 100 ms and 360 ms busy, it is 90.0%.
      std::printf("\n%s, loop %d: wall %.1f, %zu threads called, busy %.1f%% of threads x wall\n", Engine.c_str(),
                  Loop + 1, Wall, Records.size(),
                  100 * P.Milliseconds(BusyTicks) / (Wall * static_cast<double>(Engines.Threads())));
      {
        // The threads' time from the loop's entry to the caller's return, split four ways.
        double Before = 0, InCalls = 0, Between = 0, After = 0;
        // For each record the four parts add up to the wall time, since they cut the span from
        // StartTicks to EndTicks at the first call and the last return. A thread without a record
        // adds nothing, so the shares then total less than 100%, which the note at the end of the
        // line explains.
        for (std::size_t I = 0; I < Records.size(); ++I) {
          Before += StartUs[I] / 1e3;
          InCalls += Busy[I];
          Between += Outside[I];
          After += P.Milliseconds(P.EndTicks() - Records[I]->LastReturn);
        }
        // Already divided by 100, so that dividing by it gives percent: 8 threads over 50 ms give
        // 4.0, and 380 ms in calls prints as 95.0%.
        const double Total = Wall * static_cast<double>(Engines.Threads()) / 100;
        std::printf(
            "  thread time        %.1f%% in calls, %.1f%% between calls, %.2f%% before the first call, "
            "%.2f%% after the last return%s\n",
            InCalls / Total, Between / Total, Before / Total, After / Total,
            Records.size() < Engines.Threads() ? " (some threads made no call)" : "");
      }
      std::printf("  busy in calls      %s\n", Range(Busy, 1).c_str());
      std::printf("  between calls      %s   (first call to last return, not in a call: hand-out, loop)\n",
                  Range(Outside, 2).c_str());
      std::printf("  indices            %s\n", Range(Indices, 0).c_str());
      std::printf("  stretches          %s   (%.0f in all; consecutive indices on one thread)\n",
                  Range(Stretches, 0).c_str(), Stretched);
      std::printf("  first call         %s µs after the loop was entered (wake-up)\n", Range(StartUs, 0).c_str());
      std::printf("  done before last   %s   (each thread's last return, before the last thread's)\n",
                  Range(EndUs, 2).c_str());
      // The latest stretch and the last return may belong to different threads; both are maxima
      // over all the records.
      std::printf("  tail               %.2f   (latest stretch started to last return)\n",
                  P.Milliseconds(LastReturn - LastStretch));
      std::printf("  caller back        %.0f µs after the last return\n",
                  P.Milliseconds(P.EndTicks() - LastReturn) * 1e3);
      // The per-thread table is printed for an engine's last loop alone, to keep the output short
      // when several are probed.
      if (Loop + 1 == Settings.Probe) {
        std::printf("  per thread, in the order of their first calls:\n");
        std::printf("  %8s %9s %9s %9s %11s %11s\n", "busy ms", "between", "indices", "stretches", "first µs",
                    "before last");
        std::vector<const Probe::TThreadRecord*> Order;
        for (const auto& R : Records) Order.push_back(R.get());
        // Records are stored in the order the threads registered, which happens before the first
        // time stamp is read, so that order can differ from the order of first calls. Sorting
        // plain pointers leaves the probe's own list untouched.
        std::sort(Order.begin(), Order.end(), [](auto* A, auto* B) { return A->FirstCall < B->FirstCall; });
        for (const Probe::TThreadRecord* R : Order)
          std::printf("  %8.1f %9.2f %9llu %9llu %11.0f %11.2f\n", P.Milliseconds(R->Busy),
                      P.Milliseconds(R->LastReturn - R->FirstCall - R->Busy),
                      static_cast<unsigned long long>(R->Indices), static_cast<unsigned long long>(R->Stretches),
                      P.Milliseconds(R->FirstCall - P.StartTicks()) * 1e3, P.Milliseconds(LastReturn - R->LastReturn));
      }
    }
  }
}
void PrintWindowLines(const TEngines& Engines) {
  if (Engines.WindowLines.empty()) return;
  std::printf("\nThe window's result lines:\n");
  for (const std::string& Line : Engines.WindowLines) std::printf("  %s\n", Line.c_str());
}

}  // namespace ParallelBench
