#pragma once

#include <cstdint>

#include "platform/gui/button.h"
#include "platform/gui/form.h"
#include "platform/gui/memo.h"
#include "platform/rtl/parallel.h"

// The last number that both runs test; they count the primes in 1..MaxNumber.
constexpr std::uint32_t MaxNumber = 50000000;

// The main window: two buttons that start a timed prime count each, and the
// results log that receives one line per run.
class TfrmMain : public TForm {
public:
  // Filled and bound by the window's description when the window is built.
  TButton* butForLoop = nullptr;
  TButton* butParallelLoop = nullptr;
  TMemo* mmoResults = nullptr;

  // Counts the primes in 1..MaxNumber on the thread pool, timed, and appends the line.
  void btnParallelForClick(TObject* Sender);
  // Counts the primes in 1..MaxNumber with a plain loop on this thread, timed,
  // and appends the line.
  void butForLoopClick(TObject* Sender);

  // The primes found by the current or latest parallel run; the only value its
  // iterations share.
  std::uint32_t PrimesFound = 0;

  // Builds the window from its description, owned by AOwner.
  explicit TfrmMain(TComponent* AOwner);

  // Whether N is prime, by trial division. Pure: any thread may call it.
  bool IsPrime(std::uint32_t N) const;
  // One index of the parallel run: counts AIndex in PrimesFound if it is prime.
  void ParallelIteration(TObject* Sender, int AIndex);

  // The runs' loops, apart from their timing and their line. The plain run's:
  // Test(N) for each N in 1..MaxNumber in turn; the numbers it holds for.
  template <class TTest>
  static std::uint32_t CountPlainly(TTest Test);
  // How the parallel run starts its loop: TParallel::For's shape.
  using TParallelFor = TLoopResult (*)(TObject* Sender, int Low, int High, TIteratorEvent Event);
  // The parallel run's, after the run has set PrimesFound to 0: For over
  // 1..MaxNumber with no sender, each index to ParallelIteration; the primes found.
  std::uint32_t CountInParallel(TParallelFor For);
};

template <class TTest>
std::uint32_t TfrmMain::CountPlainly(TTest Test) {
  std::uint32_t Count = 0;
  for (std::uint32_t N = 1; N <= MaxNumber; ++N)
    if (Test(N)) ++Count;
  return Count;
}

// The one main window, set by the application when it creates it.
extern TfrmMain* frmMain;
