// Times the sequential run as the window does it, butForLoopClick, against the
// same loop as a free function, alternating over several rounds, and prints the
// medians and their ratio: what the method, the form and the result line cost.
//
// Usage: sequential_cost [--rounds=N]   (or MORVANE_BENCH_ROUNDS=N; default 5)
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/cost_program.h"
#include "bench/free_loop.h"
#include "bench/reference_count.h"
#include "bench/stats.h"
#include "main_window/main_window.h"
#include "tests/support/expected_counts.h"

namespace {

using namespace CostProgram;

// The count and the milliseconds in the sequential run's result line.
struct TResultLine {
  long long Milliseconds = 0;
  std::uint32_t Primes = 0;
};

// Splits the line at the two fixed texts and converts what lies between and after them:
// "Sequential For loop. Time (in milliseconds): 812, Primes found: 25" gives 812 and 25. Any other
// wording is reported through Fail, so a change to the window's text must be made here too.
TResultLine ParseResultLine(const std::string& Line) {
  constexpr std::string_view Head = "Sequential For loop. Time (in milliseconds): ";
  constexpr std::string_view Middle = ", Primes found: ";
  const std::string_view Text = Line;
  const std::size_t At = Text.find(Middle);
  TResultLine Result;
  // The order of the tests matters: the prefix and the position of Middle are checked first, so
  // that At - Head.size() cannot wrap around and substr is not given npos.
  if (!Text.starts_with(Head) || At == std::string_view::npos ||
      !ParseNumber(Text.substr(Head.size(), At - Head.size()), Result.Milliseconds) ||
      !ParseNumber(Text.substr(At + Middle.size()), Result.Primes))
    Fail("unexpected result line: " + Line);
  return Result;
}

}  // namespace

int main(int argc, char** argv) {
  CostProgram::Name = "sequential_cost";
  const int Rounds = ReadRounds(argc, argv, 5);
  const std::uint32_t Expected = ExpectedCount();

  TfrmMain Window(nullptr);
  // Each vector gets one entry per round. StopwatchMs holds the time the window reports about
  // itself, MethodMs the time measured around the whole click.
  std::vector<double> MethodMs, FreeMs, StopwatchMs;

  const auto RunMethod = [&] {
    // The log keeps growing over the rounds, so the count before the click is also the index of
    // the line the click will append.
    const int Before = Window.mmoResults->Lines->Count();
    const auto Start = std::chrono::steady_clock::now();
    Window.butForLoopClick(Window.butForLoop);
    const double Elapsed = MillisecondsSince(Start);
    // The checks and the parsing come after Elapsed is taken, so they do not count towards the
    // method's time.
    if (Window.mmoResults->Lines->Count() != Before + 1) Fail("butForLoopClick did not append exactly one line");
    const TResultLine Line = ParseResultLine(Window.mmoResults->Lines->Get(Before).ToUtf8());
    if (Line.Primes != Expected)
      Fail("butForLoopClick found " + std::to_string(Line.Primes) + " primes, expected " + std::to_string(Expected));
    MethodMs.push_back(Elapsed);
    StopwatchMs.push_back(static_cast<double>(Line.Milliseconds));
    std::printf("  method  %10.1f ms  (its own line: %lld ms)\n", Elapsed, Line.Milliseconds);
  };
  const auto RunFree = [&] {
    const auto Start = std::chrono::steady_clock::now();
    const std::uint32_t Primes = CountPrimesFree();
    const double Elapsed = MillisecondsSince(Start);
    // A wrong count means the two runs did not do the same work, and their times could not be
    // compared.
    if (Primes != Expected)
      Fail("the free function found " + std::to_string(Primes) + " primes, expected " + std::to_string(Expected));
    FreeMs.push_back(Elapsed);
    std::printf("  free    %10.1f ms\n", Elapsed);
  };

  std::printf("Sequential count of the primes in 1..%u, %d rounds, alternating which runs first\n", MaxNumber, Rounds);
  for (int Round = 0; Round < Rounds; ++Round) {
    std::printf("round %d\n", Round + 1);
    // Swapping the order keeps either run from always having the benefit or the cost of going
    // second. With 5 rounds the method goes first in rounds 1, 3 and 5, and the free function in 2
    // and 4.
    if (Round % 2 == 0) {
      RunMethod();
      RunFree();
    } else {
      RunFree();
      RunMethod();
    }
    std::fflush(stdout);
  }

  // This is the ratio of the two medians, not a median of per-round ratios: 1012.0 ms against
  // 1000.0 ms prints 1.012.
  const double Method = Median(MethodMs), Free = Median(FreeMs);
  std::printf("\nmedian butForLoopClick   %10.1f ms  (its own line: %.1f ms)\n", Method, Median(StopwatchMs));
  std::printf("median free function     %10.1f ms\n", Free);
  std::printf("method / free            %10.3f  (above 1, the method is slower)\n", Method / Free);
  return EXIT_SUCCESS;
}
