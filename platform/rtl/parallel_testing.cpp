/*
 * Swapping leaves the previous observer in the parameter, ready to return.
 */
#include "platform/rtl/parallel_testing.h"

#include <utility>

ParallelTesting::TFailureObserver ParallelTesting::SetFailureObserver(TFailureObserver Observer) {
  std::swap(LoopFailureObserver(), Observer);
  return Observer;
}
