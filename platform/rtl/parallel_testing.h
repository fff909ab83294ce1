#pragma once

// A switch of the parallel loop that only tests throw (the library
// morvane::rtl_testing, which the program never links).
#include "platform/rtl/parallel_observer.h"

namespace ParallelTesting {

// From now on, when a call of a parallel loop raises, Observer is called on
// that call's thread once its loop starts no further call, while the other
// running calls may still run; so that a test can hold calls until then
// instead of guessing how long the exception takes. Called once for each call
// that raises, so on several threads at once when several raise. It must not
// raise. Empty for none. Set it while no loop runs. Returns the previous
// observer.
using TFailureObserver = TLoopFailureObserver;
TFailureObserver SetFailureObserver(TFailureObserver Observer);

}  // namespace ParallelTesting
