// The tapering cursor (TTapering) with one of its costs changed, so that
// a measurement against TTapering in the same rounds shows what that cost is:
// the event call per index, the failure check per index, the atomic operations
// per chunk. None of them is the loop: those without the event call or the check
// per index do not keep its contract (see bench/README.md).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "bench/candidates.h"
#include "platform/rtl/atomic.h"

namespace Candidates {

namespace {

// What runs per index: the loop's event, as TParallel::For calls it.
struct TEventCall {
  TIteratorEvent Event;
  void operator()(int Index) const { Event(nullptr, Index); }
};

// The window's iteration written out in the loop, as the oneTBB and OpenMP
// engines write theirs: a direct call of IsPrime and the increment of
// PrimesFound, no indirect call.
struct TWrittenOut {
  TfrmMain* Window;
  void operator()(int Index) const {
    if (Window->IsPrime(static_cast<std::uint32_t>(Index))) AtomicIncrement(Window->PrimesFound);
  }
};

// TTapering with Call per index; the failure flag loaded before every call
// (PerIndexCheck, as TParallel::For does) or once before each chunk; and chunks
// of at most MaxChunk (0: THandOut's full chunk) with THandOut's rule otherwise:
// a sixty-fourth of a thread's share at most, tapering below Chunk x Taper left.
template <class TCall, bool PerIndexCheck, std::uint64_t MaxChunk>
class TTaperingVariant final : public TLoop {
public:
  TTaperingVariant(int Low, std::uint64_t Count, TIteratorEvent Event, TCall Call, unsigned Threads)
      : TLoop(Low, Count, Event),
        FCall(Call),
        FChunk(FullChunk(Count, Threads)),
        FTaper(THandOut(Count, Threads).Taper()) {}

  void Run() override {
    const TCall Call = FCall;
    std::uint64_t First = FNext.load(std::memory_order_relaxed);
    for (;;) {
      if (First >= FCount) return;
      const std::uint64_t Chunk = std::clamp<std::uint64_t>((FCount - First) / FTaper, 1, FChunk);
      if (!FNext.compare_exchange_weak(First, First + Chunk, std::memory_order_relaxed)) continue;
      if (!PerIndexCheck && FFailed.load(std::memory_order_acquire)) return;
      for (std::uint64_t Offset = First; Offset < First + Chunk; ++Offset) {
        if (PerIndexCheck && FFailed.load(std::memory_order_acquire)) return;
        Call(static_cast<int>(FLow + static_cast<std::int64_t>(Offset)));
      }
      First = FNext.load(std::memory_order_relaxed);
    }
  }

private:
  static std::uint64_t FullChunk(std::uint64_t Count, unsigned Threads) {
    if (MaxChunk == 0) return THandOut(Count, Threads).Chunk();
    return std::clamp<std::uint64_t>(Count / (std::uint64_t{std::max(1u, Threads)} * 64), 1, MaxChunk);
  }

  const TCall FCall;
  const std::uint64_t FChunk, FTaper;
  alignas(64) std::atomic<std::uint64_t> FNext{0};
};

template <bool PerIndexCheck, std::uint64_t MaxChunk>
std::unique_ptr<TLoop> WithEvent(int Low, std::uint64_t Count, TIteratorEvent Event, TfrmMain& /*Window*/,
                                 unsigned Threads) {
  return std::make_unique<TTaperingVariant<TEventCall, PerIndexCheck, MaxChunk>>(Low, Count, Event, TEventCall{Event},
                                                                                 Threads);
}

template <bool PerIndexCheck>
std::unique_ptr<TLoop> WrittenOut(int Low, std::uint64_t Count, TIteratorEvent Event, TfrmMain& Window,
                                  unsigned Threads) {
  return std::make_unique<TTaperingVariant<TWrittenOut, PerIndexCheck, 0>>(Low, Count, Event, TWrittenOut{&Window},
                                                                           Threads);
}

const TCandidate IsolatedCandidates[] = {
    // The same as TTapering, through this frame: the control, level with Tapering unless the frame itself costs.
    {"Tapering-same", &WithEvent<true, 0>},
    // The failure flag loaded once per chunk instead of before every call. Breaks the contract: after a raise,
    // the other threads would finish their chunks (up to Chunk - 1 further calls each).
    {"Tapering-check-per-chunk", &WithEvent<false, 0>},
    // The iteration written out in place of the event call; the check per index kept.
    {"Tapering-written-out", &WrittenOut<true>},
    // Both: per index, what the oneTBB and OpenMP engines run (but for their count on the caller's stack).
    {"Tapering-bare", &WrittenOut<false>},
    // Chunks of at most 256 and 4096 (THandOut: 1024 at the full range): four times the compare-and-swaps on
    // the cursor, and a quarter of them.
    {"Tapering-chunk-256", &WithEvent<true, 256>},
    {"Tapering-chunk-4096", &WithEvent<true, 4096>},
};

}  // namespace

std::span<const TCandidate> Isolated() { return IsolatedCandidates; }

}  // namespace Candidates
