/*
 * Exchanges the process-wide counter that stopwatches consult.
 */
#include "platform/rtl/stopwatch_testing.h"

#include <utility>

StopwatchTesting::TCounter StopwatchTesting::SetCounter(TCounter Counter) {
  // Leaves the previous counter in the parameter, ready to return.
  std::swap(StopwatchCounter(), Counter);
  return Counter;
}
