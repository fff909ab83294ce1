/*
 * Reports the results gathered at several thread counts in three forms: a console table, a CSV
 * file and a plot of the speedups. ReportSweep prints the table and then hands the same results to
 * WriteCsv and, if the plain loop was timed, to WriteSvg. Ratios are taken against the anchor of
 * each thread count, so the anchor can change from one row to the next. A file that cannot be
 * written is reported through Fail.
 */
#include "bench/sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "bench/plot.h"
#include "bench/reports.h"
#include "bench/stats.h"

namespace ParallelBench {

namespace {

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
      // The plain loop, and a count at which no anchor ran, get an empty anchor field and zeros
      // for the ratio and its interval. The anchor's own row gets 1.0000 throughout.
      const bool Paired = !R.Anchor.empty() && V->Name != std::string_view("Sequential");
      const TEstimate E = Paired ? BootstrapMedian(PairedRatios(S, R.Seconds.at(R.Anchor))) : TEstimate{};
      // The rounds column is the number of samples of this variant, because the plain loop may
      // have run in fewer rounds than the others.
      std::fprintf(File, "%u,%s,%zu,%.2f,%.2f,%.2f,%.3f,%.4f,%s,%.4f,%.4f,%.4f\n", R.Threads, V->Name, S.size(),
                   M * 1e3, *std::min_element(S.begin(), S.end()) * 1e3, *std::max_element(S.begin(), S.end()) * 1e3,
                   SequentialMedian > 0 ? SequentialMedian / M : 0,
                   SequentialMedian > 0 ? SequentialMedian / M / R.Threads : 0, Paired ? R.Anchor.c_str() : "",
                   E.Median, E.Low, E.High);
    }
  // Buffered output may reach the disk only on closing, so a failed write can first show here.
  if (std::fclose(File) != 0) Fail("cannot write " + Path);
}

// Needs a positive SequentialMedian, which ReportSweep checks. It also divides by each variant's
// median, and MedianOf gives 0 for one that did not run, so each variant needs samples at every
// thread count.
void WriteSvg(const TSettings& Settings, const std::vector<const TVariant*>& Variants,
              const std::vector<TRoundsResult>& Results, double SequentialMedian) {
  std::vector<Plot::TSeries> Series;
  for (const TVariant* V : Variants) {
    Plot::TSeries S{V->Name, {}, {}};
    for (const TRoundsResult& R : Results) {
      S.X.push_back(R.Threads);
      S.Y.push_back(SequentialMedian / MedianOf(R, V->Name));
    }
    Series.push_back(std::move(S));
  }
  const std::string Title = "Primes in 1.." + std::to_string(Settings.Max) + ": speedup over the plain loop";
  if (!Plot::WriteSpeedupSvg(Settings.Svg, Title, Series)) Fail("cannot write " + Settings.Svg);
}

}  // namespace

void ReportSweep(const TSettings& Settings, const std::vector<const TVariant*>& Variants,
                 const std::vector<TRoundsResult>& Results, double SequentialMedian) {
  std::printf("\nSweep: median ms per variant, and its ratio to the faster anchor at that count [95 %% interval]\n\n");
  std::printf("%7s", "threads");
  for (const TVariant* V : Variants) std::printf("  %-34s", V->Name);
  std::printf("\n");
  for (const TRoundsResult& R : Results) {
    std::printf("%7u", R.Threads);
    for (const TVariant* V : Variants) {
      const std::vector<double>& S = R.Seconds.at(V->Name);
      // Seconds become whole milliseconds: 1.2346 prints as 1235 ms.
      std::string Cell = std::to_string(std::lround(Median(S) * 1e3)) + " ms";
      if (!R.Anchor.empty()) Cell += "  " + Interval(BootstrapMedian(PairedRatios(S, R.Seconds.at(R.Anchor))));
      std::printf("  %-34s", Cell.c_str());
    }
    std::printf("   (anchor %s)\n", R.Anchor.c_str());
  }
  WriteCsv(Settings.Csv, Results, SequentialMedian);
  std::printf("\nwrote %s\n", Settings.Csv.c_str());
  // Without a time for the plain loop there is no speedup to plot; the CSV is still written, with
  // 0 for speedup and efficiency.
  if (SequentialMedian > 0) {
    WriteSvg(Settings, Variants, Results, SequentialMedian);
    std::printf("wrote %s\n", Settings.Svg.c_str());
  }
}

}  // namespace ParallelBench
