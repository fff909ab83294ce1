#pragma once

// Other ways to hand out the indices of a parallel loop, for the benchmark only:
// each is a job for the real TThreadPool, calls the same TIteratorEvent per index
// and checks a failure flag per index with an acquire load as TParallel::For
// does, so that they differ from it in the hand-out alone. None of them handles
// exceptions: the benchmark's iterations do not raise, and nothing sets the flag.
// TTapering is the one-cursor hand-out that TParallel::For had before its
// contiguous shares (THandOut, still the policy measured here), the reference;
// the fixed-chunk alternatives are in alternatives.cpp, and the variants of
// TTapering that change one of its costs per index or per chunk in isolated.cpp.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "main_window/main_window.h"
#include "platform/rtl/hand_out.h"
#include "platform/rtl/parallel.h"
#include "platform/rtl/thread_pool.h"

namespace Candidates {

// What every candidate shares: the loop's range and event, the failure flag.
class TLoop : public TThreadPool::TJob {
public:
  TLoop(int Low, std::uint64_t Count, TIteratorEvent Event) : FLow(Low), FCount(Count), FEvent(Event) {}
  virtual ~TLoop() = default;

protected:
  // Calls the event for the offsets [First, Last); false if a failure stopped it.
  bool RunOffsets(std::uint64_t First, std::uint64_t Last) {
    for (std::uint64_t Offset = First; Offset < Last; ++Offset) {
      if (FFailed.load(std::memory_order_acquire)) return false;
      FEvent(nullptr, static_cast<int>(FLow + static_cast<std::int64_t>(Offset)));
    }
    return true;
  }

  const std::int64_t FLow;
  const std::uint64_t FCount;
  const TIteratorEvent FEvent;
  alignas(64) std::atomic<bool> FFailed{false};
};

// The tapering cursor: THandOut's chunks, full and then tapering, from one shared
// cursor by compare-and-swap (ClaimChunk), as TParallel::For took them before
// its contiguous shares (TShares).
class TTapering final : public TLoop {
public:
  TTapering(int Low, std::uint64_t Count, TIteratorEvent Event, unsigned Threads)
      : TLoop(Low, Count, Event), FHandOut(Count, Threads) {}

  void Run() override {
    for (TChunk Chunk; (Chunk = ClaimChunk(FNext, FCount, FHandOut)).Size != 0;)
      if (!RunOffsets(Chunk.First, Chunk.First + Chunk.Size)) return;
  }

private:
  const THandOut FHandOut;
  alignas(64) std::atomic<std::uint64_t> FNext{0};
};

// A candidate by the name --variants knows it by.
struct TCandidate {
  const char* Name;
  // The job for Count indices from Low on Threads threads in all; Event is the
  // window's ParallelIteration on Window, which a variant without the event calls itself.
  std::unique_ptr<TLoop> (*Make)(int Low, std::uint64_t Count, TIteratorEvent Event, TfrmMain& Window,
                                 unsigned Threads);
};

// The fixed chunks from one cursor, in order, spread and from the top; none of
// them runs unless named.
std::span<const TCandidate> Alternatives();
// TTapering with one cost changed (the event call, the failure check, the chunks'
// size), each to be measured against TTapering in the same rounds.
std::span<const TCandidate> Isolated();

}  // namespace Candidates
