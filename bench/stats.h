#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// The statistics of the benchmark: medians, and the bootstrap interval of a median.

inline double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const std::size_t Half = Values.size() / 2;
  return Values.size() % 2 ? Values[Half] : (Values[Half - 1] + Values[Half]) / 2;
}

// A median and its 95 % percentile-bootstrap interval.
struct TEstimate {
  double Median = 0, Low = 0, High = 0;
  // Half the interval's width relative to the median: 0.03 for about ±3 %.
  double RelativeHalfWidth() const { return Median > 0 ? (High - Low) / 2 / Median : 0; }
};

// Resamples Values with replacement Resamples times and takes the 2.5th and
// 97.5th percentiles of the resampled medians. A fixed seed: the same values give
// the same interval.
inline TEstimate BootstrapMedian(const std::vector<double>& Values, int Resamples = 4000) {
  TEstimate Result;
  Result.Median = Median(Values);
  if (Values.size() < 2) {
    Result.Low = Result.High = Result.Median;
    return Result;
  }
  std::mt19937_64 Random(0x6d6f7276616e65);
  std::uniform_int_distribution<std::size_t> Pick(0, Values.size() - 1);
  std::vector<double> Medians(static_cast<std::size_t>(Resamples)), Sample(Values.size());
  for (double& M : Medians) {
    for (double& S : Sample) S = Values[Pick(Random)];
    M = Median(Sample);
  }
  std::sort(Medians.begin(), Medians.end());
  const auto At = [&](double Fraction) {
    return Medians[static_cast<std::size_t>(std::lround(Fraction * static_cast<double>(Medians.size() - 1)))];
  };
  Result.Low = At(0.025);
  Result.High = At(0.975);
  return Result;
}

// The per-round ratios A[r] / B[r] of two variants timed in the same rounds.
inline std::vector<double> PairedRatios(const std::vector<double>& A, const std::vector<double>& B) {
  std::vector<double> Ratios;
  for (std::size_t R = 0; R < std::min(A.size(), B.size()); ++R) Ratios.push_back(A[R] / B[R]);
  return Ratios;
}
