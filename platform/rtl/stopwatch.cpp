#include "platform/rtl/stopwatch.h"

#include <limits>

#include "platform/rtl/stopwatch_counter.h"

namespace {

// Floor(A * B / D) for A < D, with the 128-bit product kept in two halves, so that
// no frequency overflows it. The quotient is below B.
std::uint64_t MulDivBelow(std::uint64_t A, std::uint32_t B, std::uint64_t D) {
  const std::uint64_t Lo32 = (A & 0xFFFFFFFFu) * B;
  const std::uint64_t Hi32 = (A >> 32) * B;
  std::uint64_t Lo = Lo32 + (Hi32 << 32);
  std::uint64_t Hi = (Hi32 >> 32) + (Lo < Lo32 ? 1 : 0);
  // Long division of Hi:Lo by D, one bit at a time; Hi < D holds throughout.
  std::uint64_t Quotient = 0;
  for (int Bit = 0; Bit < 64; ++Bit) {
    const bool Carry = (Hi >> 63) != 0;
    Hi = (Hi << 1) | (Lo >> 63);
    Lo <<= 1;
    Quotient <<= 1;
    if (Carry || Hi >= D) {
      Hi -= D;
      Quotient |= 1;
    }
  }
  return Quotient;
}

}  // namespace

std::int64_t TStopwatch::TicksToMilliseconds(std::uint64_t Ticks, std::uint64_t Frequency) {
  constexpr std::uint32_t HundredNsPerSecond = 10'000'000;
  constexpr std::uint64_t Max = std::numeric_limits<std::int64_t>::max();
  if (Frequency == 0) return 0;
  // Whole seconds give whole milliseconds exactly; only the rest of a second is
  // taken to 100-nanosecond units and truncated twice.
  const std::uint64_t Seconds = Ticks / Frequency;
  const std::uint64_t Rest = Ticks % Frequency;
  const std::uint64_t RestMs = MulDivBelow(Rest, HundredNsPerSecond, Frequency) / 10'000;
  if (Seconds > (Max - RestMs) / 1000) return static_cast<std::int64_t>(Max);
  return static_cast<std::int64_t>(Seconds * 1000 + RestMs);
}

TStopwatchCounter& StopwatchCounter() {
  static TStopwatchCounter Counter;
  return Counter;
}

std::uint64_t TStopwatch::ReadCounter(const TClock& Clock) {
  const TStopwatchCounter& Test = StopwatchCounter();
  return Test.Read ? Test.Read() : ReadSystemCounter(Clock);
}

TStopwatch TStopwatch::Create() {
  TStopwatch S;
  const TStopwatchCounter& Test = StopwatchCounter();
  S.FClock = Test.Read ? TClock{Test.Frequency, true} : ReadSystemClock();
  return S;
}

void TStopwatch::Start() {
  FStartReading = ReadCounter(FClock);
  FRunning = true;
}

void TStopwatch::Stop() {
  if (!FRunning) return;
  FElapsedTicks += ReadCounter(FClock) - FStartReading;
  FRunning = false;
}

std::int64_t TStopwatch::ElapsedMilliseconds() const {
  std::uint64_t Ticks = FElapsedTicks;
  if (FRunning) Ticks += ReadCounter(FClock) - FStartReading;
  return TicksToMilliseconds(Ticks, FClock.Frequency);
}
