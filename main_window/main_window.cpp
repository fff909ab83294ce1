#include "main_window/main_window.h"

#include <cmath>

#include "platform/rtl/atomic.h"
#include "platform/rtl/parallel.h"
#include "platform/rtl/stopwatch.h"

TfrmMain* frmMain = nullptr;

bool TfrmMain::IsPrime(std::uint32_t N) const {
  if (N <= 3) return N > 1;
  if ((N & 1u) == 0) return false;
  if (N % 3u == 0) return false;
  // The integer square root: exact from the correctly rounded root of an exactly
  // converted value, and truncation does not depend on the rounding mode.
  const auto Bound = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(N)));
  // The divisors 6j - 1 and 6j + 1; k + 2 is tried even where it exceeds the bound.
  for (std::uint32_t K = 5; K <= Bound; K += 6) {
    if (N % K == 0) return false;
    if (N % (K + 2) == 0) return false;
  }
  return true;
}

void TfrmMain::butForLoopClick(TObject* /*Sender*/) {
  TStopwatch Stopwatch = TStopwatch::Create();
  Stopwatch.Start();
  const std::uint32_t Count = CountPlainly([this](std::uint32_t N) { return IsPrime(N); });
  Stopwatch.Stop();
  UnicodeString Line;
  Line.sprintf(u"Sequential For loop. Time (in milliseconds): %lld, Primes found: %u", Stopwatch.ElapsedMilliseconds(),
               Count);
  mmoResults->Lines->Add(Line);
}

void TfrmMain::btnParallelForClick(TObject* /*Sender*/) {
  PrimesFound = 0;
  TStopwatch Stopwatch = TStopwatch::Create();
  Stopwatch.Start();
  const std::uint32_t Count = CountInParallel(&TParallel::For);
  Stopwatch.Stop();
  UnicodeString Line;
  Line.sprintf(u"Parallel For loop. Time (in milliseconds): %lld, Primes found: %u", Stopwatch.ElapsedMilliseconds(),
               Count);
  mmoResults->Lines->Add(Line);
}

std::uint32_t TfrmMain::CountInParallel(TParallelFor For) {
  const TLoopResult Result =
      For(nullptr, 1, static_cast<int>(MaxNumber), TIteratorEvent::Of<&TfrmMain::ParallelIteration>(this));
  static_cast<void>(Result);
  return PrimesFound;
}

void TfrmMain::ParallelIteration(TObject* /*Sender*/, int AIndex) {
  if (IsPrime(static_cast<std::uint32_t>(AIndex))) AtomicIncrement(PrimesFound);
}
