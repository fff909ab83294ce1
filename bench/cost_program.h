#pragma once

// What the two cost programs (sequential_cost, parallel_cost) share: ending
// with a message, their one option, the time since a start, and the check of
// the sieve they compare each count with.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/reference_count.h"
#include "main_window/main_window.h"
#include "tests/support/expected_counts.h"

namespace CostProgram {

// Set by each program's main before anything else: the name its messages start with.
inline const char* Name = "cost";

[[noreturn]] inline void Fail(const std::string& Message) {
  std::fprintf(stderr, "%s: %s\n", Name, Message.c_str());
  std::exit(EXIT_FAILURE);
}

// A decimal number that fills Text entirely, or nothing.
template <class T>
bool ParseNumber(std::string_view Text, T& Value) {
  const char* const End = Text.data() + Text.size();
  const auto Result = std::from_chars(Text.data(), End, Value);
  return !Text.empty() && Result.ec == std::errc() && Result.ptr == End;
}

// The rounds from --rounds=N, else MORVANE_BENCH_ROUNDS, else Default; ends the
// program on any other argument or a number that is not positive.
inline int ReadRounds(int argc, char** argv, int Default) {
  std::string_view Text;
  if (const char* Env = std::getenv("MORVANE_BENCH_ROUNDS")) Text = Env;
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    constexpr std::string_view Option = "--rounds=";
    if (!Arg.starts_with(Option)) Fail("unknown argument " + std::string(Arg) + "; usage: " + Name + " [--rounds=N]");
    Text = Arg.substr(Option.size());
  }
  if (Text.empty()) return Default;
  int Rounds = 0;
  if (!ParseNumber(Text, Rounds) || Rounds < 1) Fail("the rounds must be a positive number, not " + std::string(Text));
  return Rounds;
}

inline double MillisecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

// The count of the primes in 1..MaxNumber by the sieve, checked against the known one.
inline std::uint32_t ExpectedCount() {
  const std::uint32_t Expected = SievePrimeCount(MaxNumber);
  if (Expected != PrimesUpToMaxNumber)
    Fail("the sieve counted " + std::to_string(Expected) + " primes, not " + std::to_string(PrimesUpToMaxNumber));
  return Expected;
}

}  // namespace CostProgram
