#pragma once

// What the benchmark prints: the header, the table of each thread count's rounds,
// the window's own lines, and the probe's account of each engine's loops.
#include <cstdint>
#include <string>

#include "bench/engines.h"
#include "bench/options.h"
#include "bench/rounds.h"
#include "bench/stats.h"

namespace ParallelBench {

// "1.013 [0.996, 1.036]": a median and its interval.
std::string Interval(const TEstimate& E);

// The range, where the processor count comes from, and the default pool's size.
void PrintHeader(const TSettings& Settings);
// Per variant: milliseconds, speedup and efficiency (when SequentialMedian > 0),
// the paired ratios to each anchor; then our parallel-for over the faster anchor.
void PrintTable(const TRoundsResult& R, const TSettings& Settings, double SequentialMedian);
// The lines WindowParallelRun's runs appended to the window's log, if it ran.
void PrintWindowLines(const TEngines& Engines);
// Probes Settings.Probe loops of each of OurParallelFor, OpenMP and oneTBB and prints
// where their time goes; a count other than Expected ends the program.
void PrintProbe(TEngines& Engines, const TSettings& Settings, std::uint32_t Expected);

}  // namespace ParallelBench
