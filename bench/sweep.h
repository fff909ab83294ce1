#pragma once

// The sweep over thread counts: its table, its CSV file and its plot.
#include <vector>

#include "bench/engines.h"
#include "bench/options.h"
#include "bench/rounds.h"

namespace ParallelBench {

// Prints every count's median and ratio to its faster anchor, writes them to
// Settings.Csv and, when the plain loop ran (SequentialMedian > 0), the speedups
// to Settings.Svg. A file that cannot be written ends the program.
void ReportSweep(const TSettings& Settings, const std::vector<const TVariant*>& Variants,
                 const std::vector<TRoundsResult>& Results, double SequentialMedian);

}  // namespace ParallelBench
