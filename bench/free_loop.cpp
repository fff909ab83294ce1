// Kept in a unit of its own, as the window's loop is in main_window.cpp, so that
// the caller cannot fold or merge the calls it times.
#include "bench/free_loop.h"

#include <cmath>

#include "main_window/main_window.h"

namespace {

// The same trial division as TfrmMain::IsPrime.
bool IsPrimeFree(std::uint32_t N) {
  if (N <= 3) return N > 1;
  if ((N & 1u) == 0) return false;
  if (N % 3u == 0) return false;
  const auto Bound = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(N)));
  for (std::uint32_t K = 5; K <= Bound; K += 6) {
    if (N % K == 0) return false;
    if (N % (K + 2) == 0) return false;
  }
  return true;
}

}  // namespace

std::uint32_t CountPrimesFree() {
  std::uint32_t Count = 0;
  for (std::uint32_t N = 1; N <= MaxNumber; ++N)
    if (IsPrimeFree(N)) ++Count;
  return Count;
}
