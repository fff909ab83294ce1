// The one-cursor hand-outs that explain the loop's contiguous shares, each
// against the tapering cursor (Tapering) in the same rounds: the fixed chunks
// the cursor had before its taper, and the same chunks placed spread or from
// the top, which tell what the cursor's order of the indices costs
// (bench/README.md, "The hand-out"). Run them by name with --variants=.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "bench/candidates.h"

namespace Candidates {

namespace {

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

template <class TJob, auto... Arguments>
std::unique_ptr<TLoop> Make(int Low, std::uint64_t Count, TIteratorEvent Event, TfrmMain& /*Window*/,
                            unsigned Threads) {
  return std::make_unique<TJob>(Low, Count, Event, Threads, Arguments...);
}

const TCandidate AlternativeCandidates[] = {
    // The tapering cursor's hand-out before the taper. Level with it in the rounds (tapering over fixed 1.005
    // [0.984, 1.034], 80 rounds on 15 processors), but the probe shows its last chunk keeping the other workers
    // waiting 0.3-8 ms.
    {"FixedChunks", &Make<TFixedChunks>},
    {"FixedChunks-spread", &Make<TPlacedChunks<true>>},
    {"FixedChunks-descending", &Make<TPlacedChunks<false>>},
};

}  // namespace

std::span<const TCandidate> Alternatives() { return AlternativeCandidates; }

}  // namespace Candidates
