#pragma once

// What a parallel loop calls when one of its calls raises, once the loop starts
// no further call. Empty in the program; tests set it (parallel_testing.h).
#include <functional>

using TLoopFailureObserver = std::function<void()>;
TLoopFailureObserver& LoopFailureObserver();
