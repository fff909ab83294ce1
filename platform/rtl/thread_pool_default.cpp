// The process-wide default pool (TThreadPool::Default) and what it starts from
// (thread_pool_default.h).
#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/rtl/thread_pool_default.h"

TDefaultPool& DefaultPool() {
  static TDefaultPool State;
  return State;
}

TThreadPool& TThreadPool::Default() {
  TDefaultPool& State = DefaultPool();
  if (TThreadPool* Pool = State.Pool.load(std::memory_order_acquire)) return *Pool;
  std::lock_guard Guard(State.Lock);
  if (!State.Owner) {
    // The processors the process may use: more workers than that would only take
    // turns on them. Where the system keeps a process's threads in one processor
    // group, each worker first moves to its own. If the constructor raises,
    // Owner stays empty.
    const TProcessorCount Processors = State.Processors.Count ? State.Processors.Count() : CountProcessors();
    TThreadStart Start = State.Start ? State.Start : TThreadStart(&StartWorker);
    if (Processors.AssignGroups) {
      std::function<void(unsigned)> Join =
          State.Processors.JoinGroup ? State.Processors.JoinGroup : std::function<void(unsigned)>(&JoinProcessorGroup);
      Start = [Start, Join = std::move(Join), Groups = GroupOfEachWorker(Processors.PerGroup),
               Next = std::size_t{0}](std::function<void()> Body) mutable {
        const unsigned Group = Groups[Next++ % Groups.size()];
        return Start([Join, Group, Body = std::move(Body)] {
          Join(Group);
          Body();
        });
      };
    }
    State.Owner = std::make_unique<TThreadPool>(std::max(2u, Processors.Count), std::move(Start));
    State.Pool.store(State.Owner.get(), std::memory_order_release);
  }
  return *State.Owner;
}
