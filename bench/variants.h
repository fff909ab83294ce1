#pragma once

// The names --variants knows: the engines, then the candidates that isolate one
// cost of the loop, then the fixed-chunk alternatives.
#include <cstdint>
#include <string_view>
#include <vector>

#include "bench/candidates.h"
#include "bench/options.h"

namespace ParallelBench {

class TEngines;

// A variant: one of the engines of TEngines, or a candidate hand-out run on their pool.
struct TVariant {
  const char* Name;
  std::uint32_t (TEngines::*Engine)(std::uint32_t) = nullptr;
  const Candidates::TCandidate* Candidate = nullptr;
};

// The variant called Name; Fail lists the known ones if there is none.
const TVariant& FindVariant(std::string_view Name);
// The parallel variants of --variants (Sequential left out), checked: at least one,
// and WindowParallelRun only on the window's range and the default pool.
std::vector<const TVariant*> ChosenVariants(const TSettings& Settings);

}  // namespace ParallelBench
