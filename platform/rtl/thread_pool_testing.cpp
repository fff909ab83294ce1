#include "platform/rtl/thread_pool_testing.h"

#include <utility>

namespace {

// Stops the running default pool, if any, and puts Value into the setting
// Field of what the next one starts from; returns the setting it replaced.
template <class TValue>
TValue ReplaceDefaultSetting(TValue TDefaultPool::*Field, TValue Value) {
  TDefaultPool& State = DefaultPool();
  std::lock_guard Guard(State.Lock);
  State.Pool.store(nullptr, std::memory_order_relaxed);
  State.Owner.reset();
  std::swap(State.*Field, Value);
  return Value;
}

}  // namespace

TThreadPool::TThreadStart ThreadPoolTesting::SetDefaultThreadStart(TThreadPool::TThreadStart Start) {
  return ReplaceDefaultSetting(&TDefaultPool::Start, std::move(Start));
}

ThreadPoolTesting::TProcessorAccess ThreadPoolTesting::SetDefaultProcessors(TProcessorAccess Processors) {
  return ReplaceDefaultSetting(&TDefaultPool::Processors, std::move(Processors));
}
