#pragma once

#include <optional>

#include "platform/rtl/events.h"

class TThreadPool;

// The event that a parallel loop calls once per index: the loop's sender and the index.
using TIteratorEvent = TEvent<TObject*, int>;

// What a parallel loop reports: whether it ran to its end, and the lowest
// iteration at which it was stopped, if it was.
struct TLoopResult {
  bool Completed = false;
  // Always empty: this loop cannot be stopped by its iterations. Kept for the
  // shape that callers expect.
  std::optional<int> LowestBreakIteration;
};

class TParallel {
public:
  // Calls Event(Sender, I) once for each index I in [Low, High], on the workers of
  // the default pool, several at once and in any order; returns after the last
  // call has returned. Writes made before the call are visible to every call, and
  // the calls' writes are visible after the return. High < Low calls nothing.
  // The calling thread waits and handles nothing meanwhile. Called from inside an
  // iteration (a worker of any pool), the loop makes every call on the calling
  // thread (see TThreadPool::RunOnAll).
  // If a call raises, no further call starts, the running ones finish, and the
  // exception is raised again here: an Exception as it was, anything else as an
  // Exception that carries its message.
  static TLoopResult For(TObject* Sender, int Low, int High, TIteratorEvent Event);
  // The same on the workers of Pool: a pool of a chosen size (the benchmark's thread
  // sweep). On a pool of no workers every call is made on the calling thread.
  static TLoopResult For(TThreadPool& Pool, TObject* Sender, int Low, int High, TIteratorEvent Event);
};
