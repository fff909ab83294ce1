/*
 * Divides a loop's offsets among threads without locks. The constructor cuts the range into
 * contiguous shares; a taker claims one, takes chunks from its front and, once it is empty,
 * refills it through Steal from the back of the largest. Both cuts swap the same word, so they
 * cannot overlap.
 */
#include "platform/rtl/hand_out.h"

THandOut::THandOut(std::uint64_t Count, unsigned Workers) {
  const std::uint64_t W = std::max(1u, Workers);
  // Few atomic operations, while a worker that drew cheap indices still comes back many times.
  FChunk = std::clamp<std::uint64_t>(Count / (W * 64), 1, 1024);
  FTaper = W * 16;
}

TShares::TShares(std::uint64_t Count, unsigned Shares)
    : FShareCount(std::max(1u, Shares)),
      FChunk(THandOut(Count, FShareCount).Chunk()),
      FShares(new TShare[FShareCount]) {
  // 10 offsets in 4 shares end at 2, 5, 7 and 10, without gaps.
  for (unsigned I = 0; I < FShareCount; ++I)
    FShares[I].Word.store(Pack(Count * I / FShareCount, Count * (I + 1) / FShareCount), std::memory_order_relaxed);
}

TShares::TTaker::TTaker(TShares& Shares)
    : FShares(Shares), FOwn([this, &Shares]() -> std::atomic<std::uint64_t>& {
        const unsigned Index = Shares.FTakers.fetch_add(1, std::memory_order_relaxed);
        return Index < Shares.FShareCount ? Shares.FShares[Index].Word : FSpare;
      }()) {}

TChunk TShares::TTaker::Next() {
  for (;;) {
    std::uint64_t Share = FOwn.load(std::memory_order_relaxed);
    while (Size(Share) != 0) {
      const std::uint64_t From = First(Share), To = std::min(End(Share), From + FShares.FChunk);
      // A failed swap reloads Share, so the next try sees what a thief left.
      if (FOwn.compare_exchange_weak(Share, Pack(To, End(Share)), std::memory_order_relaxed)) return {From, To - From};
    }
    if (!FShares.Steal(FOwn)) return {};
  }
}

bool TShares::Steal(std::atomic<std::uint64_t>& Own) {
  for (;;) {
    std::atomic<std::uint64_t>* Victim = nullptr;
    std::uint64_t Largest = 0, Share = Empty;
    for (unsigned I = 0; I < FShareCount; ++I) {
      const std::uint64_t Seen = FShares[I].Word.load(std::memory_order_relaxed);
      if (Size(Seen) > Largest) {
        Largest = Size(Seen);
        Victim = &FShares[I].Word;
        Share = Seen;
      }
    }
    // A range between a thief's swap and its store shows in no share; that thief still hands it
    // out.
    if (!Victim) return false;
    // With chunks of 10, [100, 200) splits at 150, while [100, 108) moves whole.
    const std::uint64_t Middle = Largest <= FChunk ? First(Share) : First(Share) + Largest / 2;
    // Fails when the owner or another thief changed the share since: look again.
    if (!Victim->compare_exchange_strong(Share, Pack(First(Share), Middle), std::memory_order_relaxed)) continue;
    Own.store(Pack(Middle, End(Share)), std::memory_order_relaxed);
    return true;
  }
}
