#pragma once

// Other ways to hand out the indices of a parallel loop, for the benchmark only:
// each is a job for the real TThreadPool, calls the same TIteratorEvent per index
// and checks a failure flag per index as TParallel::For does. Its load is relaxed
// here, where TParallel::For's is an acquire: on x86 both are a plain load, so
// that there they differ from it in the hand-out alone. None of them handles
// exceptions: the benchmark's iterations do not raise, and nothing sets the flag.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/rtl/hand_out.h"
#include "platform/rtl/parallel.h"
#include "platform/rtl/thread_pool.h"

namespace candidates {

// What every candidate shares: the loop's range and event, the failure flag.
class TLoop : public TThreadPool::TJob {
public:
  TLoop(int Low, std::uint64_t Count, TIteratorEvent Event) : FLow(Low), FCount(Count), FEvent(Event) {}

protected:
  ~TLoop() = default;

  // Calls the event for the offsets [First, Last); false if a failure stopped it.
  bool RunOffsets(std::uint64_t First, std::uint64_t Last) {
    for (std::uint64_t Offset = First; Offset < Last; ++Offset) {
      if (FFailed.load(std::memory_order_relaxed)) return false;
      FEvent(nullptr, static_cast<int>(FLow + static_cast<std::int64_t>(Offset)));
    }
    return true;
  }

  const std::int64_t FLow;
  const std::uint64_t FCount;
  const TIteratorEvent FEvent;
  alignas(64) std::atomic<bool> FFailed{false};
};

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
      const std::uint64_t Chunk =
          std::min(Remaining, std::max(Remaining / (FThreads * FDivisor), FMinChunk));
      if (!FNext.compare_exchange_weak(First, First + Chunk, std::memory_order_relaxed)) continue;
      if (!RunOffsets(First, First + Chunk)) return;
      First = FNext.load(std::memory_order_relaxed);
    }
  }

private:
  const std::uint64_t FThreads, FMinChunk, FDivisor;
  alignas(64) std::atomic<std::uint64_t> FNext{0};
};

// The hand-out of TParallel::For, THandOut's chunks from one shared cursor, as a
// job of the benchmark's own: it can also run on the pool's workers and the
// calling thread together, with Threads counting both.
class TTapering final : public TLoop {
public:
  TTapering(int Low, std::uint64_t Count, TIteratorEvent Event, unsigned Threads)
      : TLoop(Low, Count, Event), FHandOut(Count, Threads) {}

  void Run() override {
    std::uint64_t First = FNext.load(std::memory_order_relaxed);
    for (;;) {
      if (First >= FCount) return;
      const std::uint64_t Chunk = FHandOut.Next(FCount - First);
      if (!FNext.compare_exchange_weak(First, First + Chunk, std::memory_order_relaxed)) continue;
      if (!RunOffsets(First, First + Chunk)) return;
      First = FNext.load(std::memory_order_relaxed);
    }
  }

private:
  const THandOut FHandOut;
  alignas(64) std::atomic<std::uint64_t> FNext{0};
};

// The hand-out that TParallel::For had before its chunks tapered off: one shared
// cursor, a fixed chunk to the last index. Run by the pool's workers alone
// (FixedChunks), or by them and the calling thread together (CallerJoins: a pool
// with one worker fewer than the threads wanted, and the caller iterating
// instead of sleeping).
class TSharedCursor final : public TLoop {
public:
  TSharedCursor(int Low, std::uint64_t Count, TIteratorEvent Event, std::uint64_t Chunk)
      : TLoop(Low, Count, Event), FChunk(Chunk) {}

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

// Runs Job on the workers of Pool and, at the same time, on the calling thread.
// The pool's RunOnAll blocks its caller, so a short-lived thread makes that call
// and sleeps in it while the calling thread iterates (about 50 µs per loop to
// start and join, small beside the loops timed here).
inline void RunWithCaller(TThreadPool& Pool, TThreadPool::TJob& Job) {
  std::thread Waiter([&] { Pool.RunOnAll(Job); });
  Job.Run();
  Waiter.join();
}

}  // namespace candidates
