#pragma once

#include <cstdint>

// The number of primes in 1..MaxNumber (50000000), which every full run must
// find. The Python tests read it from here (tests/support/expected_counts.py).
constexpr std::uint32_t PrimesUpToMaxNumber = 3001134;
