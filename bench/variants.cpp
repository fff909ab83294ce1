/*
 * Resolves the names of --variants to entries of one table, built on first use from engines and
 * candidates. ChosenVariants looks up each name but Sequential through FindVariant, then checks
 * the selection as a whole. The table never changes once built, so pointers into it stay valid.
 */
#include "bench/variants.h"

#include <iterator>
#include <string>

#include "bench/engines.h"
#include "main_window/main_window.h"

namespace ParallelBench {

namespace {

constexpr TVariant EngineVariants[] = {
    {"Sequential", &TEngines::Sequential},
    {"OurParallelFor", &TEngines::OurParallelFor},
    {"OpenMP", &TEngines::OpenMP},
    {"oneTBB", &TEngines::OneTbb},
    {"OpenMP-event", &TEngines::OpenMPEvent},
    {"oneTBB-event", &TEngines::OneTbbEvent},
    {"Ours-private-count", &TEngines::OursPrivateCount},
    {"oneTBB-private-count", &TEngines::OneTbbPrivateCount},
    {"Tapering", &TEngines::Tapering},
    {"WindowParallelRun", &TEngines::WindowParallelRun},
};

// The engines, then the isolating variants, then the fixed-chunk alternatives.
const std::vector<TVariant>& AllVariants() {
  static const std::vector<TVariant> All = [] {
    std::vector<TVariant> Variants(std::begin(EngineVariants), std::end(EngineVariants));
    // The table keeps &C, so the candidate lists must outlive it; a null Engine marks an entry as
    // a candidate.
    for (const Candidates::TCandidate& C : Candidates::Isolated()) Variants.push_back({C.Name, nullptr, &C});
    for (const Candidates::TCandidate& C : Candidates::Alternatives()) Variants.push_back({C.Name, nullptr, &C});
    return Variants;
  }();
  return All;
}

}  // namespace

const TVariant& FindVariant(std::string_view Name) {
  // On a duplicate name the earlier entry wins, so engines come before candidates.
  for (const TVariant& V : AllVariants())
    if (Name == V.Name) return V;
  std::string Known;
  for (const TVariant& V : AllVariants()) Known += std::string(" ") + V.Name;
  // Fail must not return: no value follows it.
  Fail("unknown variant \"" + std::string(Name) + "\"; known:" + Known);
}

std::vector<const TVariant*> ChosenVariants(const TSettings& Settings) {
  std::vector<const TVariant*> Variants;
  // Order and repeats are kept: Sequential, OpenMP, OpenMP gives two equal pointers.
  for (const std::string& Name : Settings.Variants)
    if (Name != "Sequential") Variants.push_back(&FindVariant(Name));
  if (Variants.empty()) Fail("--variants names no parallel variant");
  // Comparing through string_view compares the text; two char pointers would compare addresses.
  for (const TVariant* V : Variants)
    if (V->Name == std::string_view("WindowParallelRun") && (Settings.Max != MaxNumber || !Settings.Threads.empty()))
      Fail("WindowParallelRun counts 1.." + std::to_string(MaxNumber) +
           " on the default pool: leave --max and --threads out");
  return Variants;
}

}  // namespace ParallelBench
