#pragma once

// A switch of the stopwatch that only tests throw (the library
// morvane::rtl_testing, which the program never links).
#include "platform/rtl/stopwatch_counter.h"

namespace StopwatchTesting {

using TCounter = TStopwatchCounter;
// Stopwatches created from now on read Counter (the system's clock again when
// its Read is empty), so that a test can say what time passes and see when it
// is read. Call it on the thread that uses the stopwatches, while none of them
// runs. Returns the previous counter.
TCounter SetCounter(TCounter Counter);

}  // namespace StopwatchTesting
