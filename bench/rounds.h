#pragma once

// The timed rounds at one thread count, and what is read off them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/engines.h"
#include "bench/options.h"

namespace ParallelBench {

// The primes in 1..Max by the sieve, checked at the full range against the known count.
std::uint32_t ExpectedCount(std::uint32_t Max);

// Runs each variant once on 1..min(Max, 1000000), untimed: every runtime starts
// its threads, and every variant's count is checked on a short range.
void WarmUp(TEngines& Engines, const std::vector<const TVariant*>& Variants, std::uint32_t Max);

// The result of the rounds at one thread count.
struct TRoundsResult {
  unsigned Threads = 0;
  int Rounds = 0;
  std::vector<const TVariant*> Variants;
  std::map<std::string, std::vector<double>> Seconds;  // by variant, per round
  std::string Anchor;                                  // the faster of OpenMP and oneTBB by median
};

// The median seconds of the variant Name; 0 if it did not run.
double MedianOf(const TRoundsResult& R, const std::string& Name);

// Times Variants round by round on 1..Settings.Max, each round in a new order,
// printing each run as it ends; the plain loop runs too, first in the list, in the
// first SequentialRounds rounds. A count other than Expected ends the program.
TRoundsResult RunRounds(TEngines& Engines, const TSettings& Settings, const std::vector<const TVariant*>& Variants,
                        std::uint32_t Expected, int SequentialRounds);

}  // namespace ParallelBench
