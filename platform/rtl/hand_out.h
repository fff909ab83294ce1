#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

// How a parallel loop's workers take its indices from one cursor: the size of
// each chunk. A full chunk while much is left, so that a chunk costs one atomic
// operation among many calls; below the taper point, chunks shrink with what is
// left, so that the workers finish together even when one of them is slow or is
// pre-empted in its last chunk. Pure and a small value: the loop keeps a copy,
// the benchmark measures the same rule.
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
