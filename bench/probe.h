#pragma once

// Where the time of a parallel loop goes, seen from inside its iterations, so
// that the same probe serves every engine: each call is timed with the time-stamp
// counter, and a thread's calls are grouped into stretches of consecutive indices
// (a chunk of a shared cursor; several of oneTBB's adjacent subranges make one).
#include <x86intrin.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "main_window/main_window.h"
#include "platform/rtl/atomic.h"
#include "platform/rtl/object.h"

namespace Probe {

// One thread's record of one loop, on cache lines of its own.
struct alignas(64) TThreadRecord {
  std::uint64_t FirstCall = 0;         // counter value at its first call
  std::uint64_t LastReturn = 0;        // at the return of its last call
  std::uint64_t LastStretchStart = 0;  // at the first call of its last stretch
  std::uint64_t Busy = 0;              // inside the calls
  std::uint64_t Indices = 0, Stretches = 0;
  std::int64_t Previous = 0;
};

// The window's iteration (IsPrime, one atomic increment on a shared count), timed.
// Start before the loop and Finish after it; one loop at a time.
class TProbe : public TObject {
public:
  explicit TProbe(const TfrmMain& Window) : FWindow(Window) {}

  void Start() {
    FRecords.clear();
    Count = 0;
    FGeneration.fetch_add(1, std::memory_order_relaxed);
    FStartTicks = __rdtsc();
    FStartTime = std::chrono::steady_clock::now();
  }
  void Finish() {
    FEndTicks = __rdtsc();
    FEndTime = std::chrono::steady_clock::now();
  }

  void Iteration(TObject*, int Index) {
    TThreadRecord& R = Record();
    const std::uint64_t Before = __rdtsc();
    if (FWindow.IsPrime(static_cast<std::uint32_t>(Index))) AtomicIncrement(Count);
    const std::uint64_t After = __rdtsc();
    if (R.Indices == 0 || Index != R.Previous + 1) {
      if (R.Indices == 0) R.FirstCall = Before;
      R.LastStretchStart = Before;
      ++R.Stretches;
    }
    R.Previous = Index;
    R.LastReturn = After;
    R.Busy += After - Before;
    ++R.Indices;
  }

  // Counter ticks to milliseconds, from the wall time of the whole loop.
  double Milliseconds(std::uint64_t Ticks) const {
    const double Wall = std::chrono::duration<double, std::milli>(FEndTime - FStartTime).count();
    return static_cast<double>(Ticks) * Wall / static_cast<double>(FEndTicks - FStartTicks);
  }

  std::uint64_t StartTicks() const { return FStartTicks; }
  std::uint64_t EndTicks() const { return FEndTicks; }
  const std::vector<std::unique_ptr<TThreadRecord>>& Records() const { return FRecords; }

  std::uint32_t Count = 0;

private:
  TThreadRecord& Record() {
    thread_local TThreadRecord* Mine = nullptr;
    thread_local std::uint64_t MineGeneration = 0;
    const std::uint64_t Generation = FGeneration.load(std::memory_order_relaxed);
    if (Mine && MineGeneration == Generation) return *Mine;
    std::lock_guard Guard(FLock);
    FRecords.push_back(std::make_unique<TThreadRecord>());
    Mine = FRecords.back().get();
    MineGeneration = Generation;
    return *Mine;
  }

  const TfrmMain& FWindow;
  std::atomic<std::uint64_t> FGeneration{0};
  std::mutex FLock;
  std::vector<std::unique_ptr<TThreadRecord>> FRecords;
  std::uint64_t FStartTicks = 0, FEndTicks = 0;
  std::chrono::steady_clock::time_point FStartTime, FEndTime;
};

// The window's iteration with the count kept per thread, each on a line of its
// own: the shared count's cache line taken out, all else the same.
class TPrivateCount : public TObject {
public:
  explicit TPrivateCount(const TfrmMain& Window) : FWindow(Window) {}

  void Reset() {
    for (auto& S : FSlots) S.Count = 0;
    FNextSlot.store(0, std::memory_order_relaxed);
    FGeneration.fetch_add(1, std::memory_order_relaxed);
  }
  std::uint32_t Total() const {
    std::uint32_t Sum = 0;
    for (const auto& S : FSlots) Sum += S.Count;
    return Sum;
  }

  void Iteration(TObject*, int Index) {
    if (FWindow.IsPrime(static_cast<std::uint32_t>(Index))) AtomicIncrement(Slot());
  }

private:
  struct alignas(64) TSlot {
    std::uint32_t Count = 0;
  };
  std::uint32_t& Slot() {
    thread_local TSlot* Mine = nullptr;
    thread_local std::uint64_t MineGeneration = 0;
    const std::uint64_t Generation = FGeneration.load(std::memory_order_relaxed);
    if (!Mine || MineGeneration != Generation) {
      Mine = &FSlots[FNextSlot.fetch_add(1, std::memory_order_relaxed) % std::size(FSlots)];
      MineGeneration = Generation;
    }
    return Mine->Count;
  }

  const TfrmMain& FWindow;
  TSlot FSlots[256];
  std::atomic<unsigned> FNextSlot{0};
  std::atomic<std::uint64_t> FGeneration{0};
};

}  // namespace Probe
