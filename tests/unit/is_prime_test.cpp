#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <vector>

#include "main_window/main_window.h"

namespace {

// An independent reference: a segmented sieve of Eratosthenes over [First, Last].
std::vector<bool> SievePrimes(std::uint64_t First, std::uint64_t Last) {
  constexpr std::size_t SmallLimit = 65536;  // covers the square root of every 32-bit number
  std::vector<bool> Small(SmallLimit + 1, true);
  Small[0] = Small[1] = false;
  for (std::size_t I = 2; I * I <= SmallLimit; ++I)
    if (Small[I])
      for (std::size_t J = I * I; J <= SmallLimit; J += I) Small[J] = false;
  const auto At = [First](std::uint64_t N) { return static_cast<std::size_t>(N - First); };
  std::vector<bool> Window(At(Last) + 1, true);
  for (std::uint64_t N = First; N <= Last && N < 2; ++N) Window[At(N)] = false;
  for (std::uint64_t P = 2; P <= SmallLimit && P * P <= Last; ++P) {
    if (!Small[static_cast<std::size_t>(P)]) continue;
    for (std::uint64_t J = std::max(P * P, (First + P - 1) / P * P); J <= Last; J += P) Window[At(J)] = false;
  }
  return Window;
}

// A second reference for scattered numbers: trial division with d * d <= n in 64 bits.
bool ReferenceIsPrime(std::uint64_t N) {
  if (N < 2) return false;
  for (std::uint64_t D = 2; D * D <= N; D += (D == 2 ? 1 : 2))
    if (N % D == 0) return false;
  return true;
}

class IsPrimeTest : public ::testing::Test {
protected:
  // IsPrime reads nothing of the window, so one window serves every case.
  TfrmMain Window{nullptr};

  void ExpectMatchesSieve(std::uint64_t First, std::uint64_t Last) {
    const auto Reference = SievePrimes(First, Last);
    for (std::uint64_t N = First; N <= Last; ++N)
      ASSERT_EQ(Reference[static_cast<std::size_t>(N - First)], Window.IsPrime(static_cast<std::uint32_t>(N)))
          << "n = " << N;
  }
};

TEST_F(IsPrimeTest, DecidesTheCasesThatExerciseEachStep) {
  struct TCase {
    std::uint32_t N;
    bool Prime;
  };
  const TCase Cases[] = {
      {0, false},
      {1, false},
      {2, true},
      {3, true},  // the first step decides
      {4, false},
      {9, false},
      {15, false},  // even, multiple of 3
      {5, true},
      {7, true},
      {11, true},
      {13, true},
      {17, true},
      {19, true},
      {23, true},  // bound below 5
      {25, false},
      {35, false},  // divisor 5; for 25, k equals the bound
      {49, false},
      {77, false},  // divisor 7, the k + 2 of the first pass
      {47, true},   // 7 is tried beyond the bound 6
      {121, false},
      {169, false},
      {289, false},  // k = 11, k + 2 = 13, k = 17
      {2147483648u, false},
      {2147483647u, true},   // top bit set; 2^31 - 1
      {4294967295u, false},  // all bits set, a multiple of 3
      {4294967291u, true},   // the largest 32-bit prime
      {4294836225u, false},  // 65535^2: the largest bound
      {4294049777u, false},  // 65521 * 65537, found just below the bound
      {4293001441u, false},  // 65521^2, the largest prime square
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Prime, Window.IsPrime(C.N)) << "n = " << C.N;
}

TEST_F(IsPrimeTest, MatchesASieveUpToAMillion) { ExpectMatchesSieve(0, 1'000'000); }

TEST_F(IsPrimeTest, MatchesASieveNearTheTopOfTheRange) {
  ExpectMatchesSieve((1ull << 31) - 100'000, (1ull << 31) + 100'000);
  ExpectMatchesSieve(4294967295ull - 200'000, 4294967295ull);
}

TEST_F(IsPrimeTest, CountsTheKnownNumbersOfPrimes) {
  struct TCase {
    std::uint32_t Last;
    std::uint32_t Count;
  };
  for (const TCase C : {TCase{100, 25}, TCase{1000, 168}, TCase{1'000'000, 78'498}}) {
    std::uint32_t Count = 0;
    for (std::uint32_t N = 1; N <= C.Last; ++N) Count += Window.IsPrime(N) ? 1u : 0u;
    EXPECT_EQ(C.Count, Count) << "1.." << C.Last;
  }
}

TEST_F(IsPrimeTest, IsTheSameInEveryRoundingModeAndLeavesTheModeAlone) {
  // Perfect squares and their neighbours are where a rounded root would differ.
  std::vector<std::uint32_t> Numbers;
  for (std::uint64_t M = 3; M <= 65535; M += 7)
    for (std::uint64_t N : {M * M - 1, M * M, M * M + 1, M * M + 2 * M})
      Numbers.push_back(static_cast<std::uint32_t>(N));
  std::vector<bool> Expected;
  for (auto N : Numbers) Expected.push_back(ReferenceIsPrime(N));

  for (const int Mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(0, std::fesetround(Mode));
    std::size_t Wrong = 0;
    for (std::size_t I = 0; I < Numbers.size(); ++I) Wrong += Window.IsPrime(Numbers[I]) != Expected[I] ? 1u : 0u;
    const int After = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(0u, Wrong) << "rounding mode " << Mode;
    EXPECT_EQ(Mode, After) << "the rounding mode was changed";
  }
}

}  // namespace
