// The hand-outs that the measurements rejected, each against the loop's tapering
// cursor in the same rounds (bench/README.md, "The hand-out"; the ratios are the
// candidate over the tapering cursor, median of the per-round ratios with its 95 %
// interval). Run them by name with --variants= to measure them again.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "bench/candidates.h"

namespace Candidates {

namespace {

// One shared cursor, chunks that shrink with what is left: Remaining / (Threads *
// Divisor), at least MinChunk: big chunks first (few atomic operations) and small
// ones at the end (a short tail). One compare-and-swap per chunk.
class TShrinking final : public TLoop {
public:
  TShrinking(int Low, std::uint64_t Count, TIteratorEvent Event, unsigned Threads, std::uint64_t MinChunk,
             std::uint64_t Divisor)
      : TLoop(Low, Count, Event), FThreads(Threads), FMinChunk(MinChunk), FDivisor(Divisor) {}

  void Run() override {
    std::uint64_t First = FNext.load(std::memory_order_relaxed);
    for (;;) {
      if (First >= FCount) return;
      const std::uint64_t Remaining = FCount - First;
      const std::uint64_t Chunk = std::min(Remaining, std::max(Remaining / (FThreads * FDivisor), FMinChunk));
      if (!FNext.compare_exchange_weak(First, First + Chunk, std::memory_order_relaxed)) continue;
      if (!RunOffsets(First, First + Chunk)) return;
      First = FNext.load(std::memory_order_relaxed);
    }
  }

private:
  const std::uint64_t FThreads, FMinChunk, FDivisor;
  alignas(64) std::atomic<std::uint64_t> FNext{0};
};

// One shared cursor and THandOut's full chunk to the last index, without the
// taper: the loop's hand-out before its chunks shrank at the end. One atomic add per chunk.
class TFixedChunks final : public TLoop {
public:
  TFixedChunks(int Low, std::uint64_t Count, TIteratorEvent Event, unsigned Threads)
      : TLoop(Low, Count, Event), FChunk(THandOut(Count, Threads).Chunk()) {}

  void Run() override {
    for (;;) {
      const std::uint64_t First = FNext.fetch_add(FChunk, std::memory_order_relaxed);
      if (First >= FCount) return;
      if (!RunOffsets(First, std::min(First + FChunk, FCount))) return;
    }
  }

private:
  const std::uint64_t FChunk;
  alignas(64) std::atomic<std::uint64_t> FNext{0};
};

// TFixedChunks' cursor and chunks with the chunks placed elsewhere: Spread takes
// chunk number K from region K mod Threads (the range cut into Threads regions of
// whole chunks), so that at any time the threads count numbers as far apart as
// contiguous shares put them; Descending hands them out from the top down. What
// the order of the indices costs, with the cursor's traffic unchanged.
template <bool Spread>
class TPlacedChunks final : public TLoop {
public:
  TPlacedChunks(int Low, std::uint64_t Count, TIteratorEvent Event, unsigned Threads)
      : TLoop(Low, Count, Event),
        FChunk(THandOut(Count, Threads).Chunk()),
        FThreads(Threads),
        FChunks((Count + FChunk - 1) / FChunk),
        FRegion((FChunks + Threads - 1) / Threads) {}

  void Run() override {
    for (;;) {
      const std::uint64_t K = FNext.fetch_add(1, std::memory_order_relaxed);
      if (K >= (Spread ? FRegion * FThreads : FChunks)) return;
      const std::uint64_t Placed = Spread ? K % FThreads * FRegion + K / FThreads : FChunks - 1 - K;
      if (Placed >= FChunks) continue;
      const std::uint64_t First = Placed * FChunk;
      if (!RunOffsets(First, std::min(First + FChunk, FCount))) return;
    }
  }

private:
  const std::uint64_t FChunk, FThreads, FChunks, FRegion;
  alignas(64) std::atomic<std::uint64_t> FNext{0};
};

// Each thread starts on a contiguous share of the range and takes chunks from
// its front; a thread whose share is empty steals the back half of the largest
// share left. A share is one 64-bit word (first and end offset, 32 bits each;
// the benchmark's ranges fit), changed by compare-and-swap, on a line of its own.
class TStealing final : public TLoop {
public:
  TStealing(int Low, std::uint64_t Count, TIteratorEvent Event, unsigned Threads, std::uint64_t Chunk)
      : TLoop(Low, Count, Event), FThreads(Threads), FChunk(Chunk), FShares(new TShare[Threads]) {
    for (unsigned I = 0; I < Threads; ++I)
      FShares[I].Range.store(Pack(Count * I / Threads, Count * (I + 1) / Threads), std::memory_order_relaxed);
  }

  void Run() override {
    const unsigned Self = FNextThread.fetch_add(1, std::memory_order_relaxed) % FThreads;
    std::atomic<std::uint64_t>& Own = FShares[Self].Range;
    for (;;) {
      // From the front of the own share.
      std::uint64_t Range = Own.load(std::memory_order_acquire);
      while (First(Range) < End(Range)) {
        const std::uint64_t From = First(Range), To = std::min(End(Range), From + FChunk);
        if (!Own.compare_exchange_weak(Range, Pack(To, End(Range)), std::memory_order_acq_rel)) continue;
        if (!RunOffsets(From, To)) return;
        Range = Own.load(std::memory_order_acquire);
      }
      if (!Steal(Own)) return;
    }
  }

private:
  struct TShare {
    alignas(64) std::atomic<std::uint64_t> Range{0};
  };
  static std::uint64_t Pack(std::uint64_t First, std::uint64_t End) { return First << 32 | End; }
  static std::uint64_t First(std::uint64_t Range) { return Range >> 32; }
  static std::uint64_t End(std::uint64_t Range) { return Range & 0xffffffffu; }

  // Moves the back half of the largest share into Own (empty); false when every share is empty.
  bool Steal(std::atomic<std::uint64_t>& Own) {
    for (;;) {
      if (FFailed.load(std::memory_order_relaxed)) return false;
      std::atomic<std::uint64_t>* Victim = nullptr;
      std::uint64_t Largest = 0, VictimRange = 0;
      for (unsigned I = 0; I < FThreads; ++I) {
        const std::uint64_t Range = FShares[I].Range.load(std::memory_order_acquire);
        if (End(Range) > First(Range) && End(Range) - First(Range) > Largest) {
          Largest = End(Range) - First(Range);
          Victim = &FShares[I].Range;
          VictimRange = Range;
        }
      }
      if (!Victim) return false;
      // A share of at most one chunk is taken whole.
      const std::uint64_t From = First(VictimRange), To = End(VictimRange);
      const std::uint64_t Middle = Largest <= FChunk ? From : From + Largest / 2;
      if (!Victim->compare_exchange_strong(VictimRange, Pack(From, Middle), std::memory_order_acq_rel)) continue;
      Own.store(Pack(Middle, To), std::memory_order_release);
      return true;
    }
  }

  const unsigned FThreads;
  const std::uint64_t FChunk;
  std::unique_ptr<TShare[]> FShares;
  alignas(64) std::atomic<unsigned> FNextThread{0};
};

template <class TJob, auto... Arguments>
std::unique_ptr<TLoop> Make(int Low, std::uint64_t Count, TIteratorEvent Event, TfrmMain& /*Window*/,
                            unsigned Threads) {
  return std::make_unique<TJob>(Low, Count, Event, Threads, Arguments...);
}

const TCandidate RejectedCandidates[] = {
    // Guided chunks, what is left / (4 x threads), at least 64, from one cursor.
    // 1.052 [0.949, 1.116] on the full range, 1.003 [0.966, 1.069] on 1..20000000:
    // no faster, and its biggest chunks sit where a slow or pre-empted thread holds them longest.
    {"Shrinking", &Make<TShrinking, std::uint64_t{64}, std::uint64_t{4}>, false},
    // A contiguous share per thread, chunks of 1024 from its front, the back half of the largest share stolen.
    // 0.999 [0.957, 1.063] and 0.998 [0.889, 1.062]: level, for a compare-and-swap word per thread instead of
    // one cursor.
    {"Stealing", &Make<TStealing, std::uint64_t{1024}>, false},
    // The loop's hand-out before the taper. Level with it in the rounds (tapering over fixed 1.005 [0.984, 1.034],
    // 80 rounds on 15 processors), but the probe shows its last chunk keeping the other workers waiting 0.3-8 ms.
    {"FixedChunks", &Make<TFixedChunks>, false},
    {"FixedChunks-spread", &Make<TPlacedChunks<true>>, false},
    {"FixedChunks-descending", &Make<TPlacedChunks<false>>, false},
    // The fixed chunks on threads - 1 workers and the calling thread. 1.013 [0.937, 1.038] and 1.076 [0.881, 1.176]:
    // no gain, and a caller that iterates does not keep the loop's contract (the caller waits and handles nothing).
    {"CallerJoins", &Make<TFixedChunks>, true},
    // The loop's tapering hand-out on threads - 1 workers and the calling thread. 0.999 [0.943, 1.080] and
    // 1.113 [1.010, 1.197]: level at best, 11 % slower at worst, and the same break with the loop's contract.
    {"TaperingCallerJoins", &Make<TTapering>, true},
};

}  // namespace

std::span<const TCandidate> Rejected() { return RejectedCandidates; }

}  // namespace Candidates
