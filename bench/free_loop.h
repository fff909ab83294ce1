#pragma once

#include <cstdint>

// The sequential run's loop over 1..MaxNumber as a free function with its own copy
// of the primality test; returns the number of primes found.
std::uint32_t CountPrimesFree();
