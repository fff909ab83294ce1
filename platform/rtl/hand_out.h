#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

// How a parallel loop's workers would take its indices from one cursor: the size of
// each chunk. The loop itself shares them out (TShares, below), in chunks of this
// full size; the benchmark measures the cursor against it. A full chunk while much is left, so that a chunk costs one
// atomic operation among many calls; below the taper point, chunks shrink with what is left, so that the workers finish
// together even when one of them is slow or is pre-empted in its last chunk. Pure and a small value: the loop keeps a
// copy, the benchmark measures the same rule.
class THandOut {
public:
  // For Count indices (up to 2^32: every int) on Workers workers (0 counts as 1).
  THandOut(std::uint64_t Count, unsigned Workers);

  // The full chunk: a sixty-fourth of a worker's share, at least 1, at most 1024.
  std::uint64_t Chunk() const { return FChunk; }
  // Chunks shrink once fewer than Chunk() * Taper() indices are left: 16 per worker.
  std::uint64_t Taper() const { return FTaper; }

  // The next chunk when Left indices are left (at least 1): what is left divided
  // by Taper(), at least 1 and at most Chunk(); never more than Left.
  std::uint64_t Next(std::uint64_t Left) const { return std::clamp<std::uint64_t>(Left / FTaper, 1, FChunk); }

private:
  std::uint64_t FChunk;
  std::uint64_t FTaper;
};

// A chunk of a loop's offsets: [First, First + Size); Size 0 for none.
struct TChunk {
  std::uint64_t First = 0;
  std::uint64_t Size = 0;
};

// The calling worker's next chunk of the offsets [0, Count) from Cursor, the
// first offset that no worker has taken, sized by HandOut for what is left; a
// chunk of size 0 once every offset is taken. One compare-and-swap a chunk,
// tried again while other workers move the cursor first. Relaxed: the cursor
// only divides the offsets among the workers; what the calls write is ordered
// by the pool's job. Inline, so that the loop keeps the cursor in registers.
inline TChunk ClaimChunk(std::atomic<std::uint64_t>& Cursor, std::uint64_t Count, const THandOut& HandOut) {
  std::uint64_t First = Cursor.load(std::memory_order_relaxed);
  for (;;) {
    if (First >= Count) return {};
    const std::uint64_t Size = HandOut.Next(Count - First);
    if (Cursor.compare_exchange_weak(First, First + Size, std::memory_order_relaxed)) return {First, Size};
  }
}

// How a parallel loop's workers share out its offsets [0, Count): each taker
// starts on a contiguous share, a Shares-th of the range, and takes chunks of
// THandOut's full size from its front; one whose share is empty moves the back
// half of the largest share left into its own (a share of at most one chunk
// whole), until every share is empty. So the workers test indices far apart in
// the range rather than side by side, and each takes its chunks from a word that
// others touch only when they steal. Each share is one 64-bit word changed by
// compare-and-swap, so an index is handed out once: the first offset and the last
// (not the end), 32 bits each, which holds every range up to 2^32 offsets.
class TShares {
public:
  // For Count offsets (up to 2^32: every int) in Shares shares (0 counts as 1).
  TShares(std::uint64_t Count, unsigned Shares);

  std::uint64_t Chunk() const { return FChunk; }

  // One thread's place in the hand-out: the next share no taker owns yet, or, once
  // every share has one, a share of its own that only its steals fill.
  class TTaker {
  public:
    explicit TTaker(TShares& Shares);
    TTaker(const TTaker&) = delete;
    TTaker& operator=(const TTaker&) = delete;

    // The next chunk: from the front of its share, else from a share stolen into
    // it; size 0 once every share is empty. Relaxed: the shares only divide the
    // offsets among the takers; what the calls write is ordered by the pool's job.
    TChunk Next();

  private:
    TShares& FShares;
    std::atomic<std::uint64_t> FSpare{Empty};
    std::atomic<std::uint64_t>& FOwn;
  };

private:
  // First 1, last 0: a share of no offset. A share once empty is written only by
  // its owner, so this one value serves every empty share.
  static constexpr std::uint64_t Empty = std::uint64_t{1} << 32;
  static std::uint64_t Pack(std::uint64_t First, std::uint64_t End) {
    return First < End ? First << 32 | (End - 1) : Empty;
  }
  static std::uint64_t First(std::uint64_t Share) { return Share >> 32; }
  static std::uint64_t End(std::uint64_t Share) { return (Share & 0xffffffffu) + 1; }
  static std::uint64_t Size(std::uint64_t Share) { return End(Share) - First(Share); }

  // Moves the back half of the largest share into Own, which is empty; false when every share is.
  bool Steal(std::atomic<std::uint64_t>& Own);

  struct alignas(64) TShare {
    std::atomic<std::uint64_t> Word{Empty};
  };
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "a share is changed by one compare-and-swap");

  const unsigned FShareCount;
  const std::uint64_t FChunk;
  const std::unique_ptr<TShare[]> FShares;
  alignas(64) std::atomic<unsigned> FTakers{0};
};
