#pragma once

#include <cstdint>
#include <vector>

// The number of primes in 1..Max by a sieve of Eratosthenes over the odd numbers:
// a count that shares nothing with trial division, to check the timed runs against.
inline std::uint32_t SievePrimeCount(std::uint32_t Max) {
  if (Max < 2) return 0;
  // Entry I stands for the odd number 2I + 1; entry 0 (the number 1) is never read.
  const std::uint64_t Last = (std::uint64_t{Max} - 1) / 2;
  std::vector<bool> Composite(static_cast<std::size_t>(Last + 1), false);
  for (std::uint64_t I = 1; (2 * I + 1) * (2 * I + 1) <= Max; ++I) {
    if (Composite[static_cast<std::size_t>(I)]) continue;
    const std::uint64_t P = 2 * I + 1;
    for (std::uint64_t J = (P * P - 1) / 2; J <= Last; J += P) Composite[static_cast<std::size_t>(J)] = true;
  }
  std::uint32_t Count = 1;  // the prime 2
  for (std::uint64_t I = 1; I <= Last; ++I)
    if (!Composite[static_cast<std::size_t>(I)]) ++Count;
  return Count;
}
