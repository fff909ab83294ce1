#include "bench/wake_pool.h"

namespace Candidates {

TWakePool::TWakePool(unsigned Workers, TWake Wake) : FWake(Wake), FSlots(new TSlot[Workers]) {
  FWorkers.reserve(Workers);
  for (unsigned I = 0; I < Workers; ++I) FWorkers.push_back(TThreadPool::StartWorker([this, I] { WorkerLoop(I); }));
}

TWakePool::~TWakePool() {
  {
    std::lock_guard Guard(FLock);
    FStopping = true;
  }
  FWakeAll.notify_all();
  for (unsigned I = 0; I < FWorkers.size(); ++I) {
    {
      std::lock_guard Guard(FSlots[I].Lock);
      ++FSlots[I].Generation;
    }
    FSlots[I].Wake.notify_one();
  }
  for (TThread& Worker : FWorkers) Worker.Join();
}

// Wakes the children of Index in the tree: the caller (Index 0) wakes workers 0
// and 1, worker W wakes 2W + 2 and 2W + 3.
void TWakePool::WakeTree(unsigned Index, std::uint64_t Generation) {
  for (unsigned Child = 2 * Index; Child < 2 * Index + 2 && Child < FWorkers.size(); ++Child) {
    {
      std::lock_guard Guard(FSlots[Child].Lock);
      FSlots[Child].Generation = Generation;
    }
    FSlots[Child].Wake.notify_one();
  }
}

void TWakePool::RunOnAll(TThreadPool::TJob& Job) {
  std::unique_lock Guard(FLock);
  FJob = &Job;
  FPending = static_cast<unsigned>(FWorkers.size());
  const std::uint64_t Generation = ++FGeneration;
  switch (FWake) {
    case TWake::Locked:
      FWakeAll.notify_all();
      break;
    case TWake::Unlocked:
      Guard.unlock();
      FWakeAll.notify_all();
      Guard.lock();
      break;
    case TWake::Tree:
      // The slots' locks order FJob's write before each woken worker's read.
      WakeTree(0, Generation);
      break;
  }
  FDone.wait(Guard, [this] { return FPending == 0; });
  FJob = nullptr;
}

void TWakePool::WorkerLoop(unsigned Index) {
  std::uint64_t Seen = 0;
  for (;;) {
    TThreadPool::TJob* Job = nullptr;
    if (FWake == TWake::Tree) {
      TSlot& Slot = FSlots[Index];
      std::unique_lock SlotGuard(Slot.Lock);
      Slot.Wake.wait(SlotGuard, [&] { return Slot.Generation != Seen; });
      Seen = Slot.Generation;
      // The destructor sets FStopping before it wakes the slots, so the slot's lock orders it before this read.
      if (FStopping) return;
      SlotGuard.unlock();
      WakeTree(Index + 1, Seen);
      Job = FJob;
    } else {
      std::unique_lock Guard(FLock);
      FWakeAll.wait(Guard, [&] { return FStopping || FGeneration != Seen; });
      if (FStopping) return;
      Seen = FGeneration;
      Job = FJob;
    }
    Job->Run();
    std::lock_guard Guard(FLock);
    if (--FPending == 0) FDone.notify_one();
  }
}

}  // namespace Candidates
