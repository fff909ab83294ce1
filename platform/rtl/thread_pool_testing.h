#pragma once

// Switches of the process-wide default pool that only tests throw (the library
// morvane::rtl_testing, which the program never links): how it starts its
// workers and what it asks of the processors.
#include "platform/rtl/thread_pool.h"
#include "platform/rtl/thread_pool_default.h"

namespace ThreadPoolTesting {

// How the default pool starts its workers. Stops and joins the default pool if
// it is running, so that its next use starts it anew with Start
// (TThreadPool::StartWorker when empty). No loop may be running on it. Returns
// the previous Start.
TThreadPool::TThreadStart SetDefaultThreadStart(TThreadPool::TThreadStart Start);

// What the default pool asks of the processors: how many the process may use,
// and how a worker moves to a processor group. Empty members stand for
// CountProcessors() and JoinProcessorGroup.
using TProcessorAccess = TDefaultPool::TProcessorAccess;
// As SetDefaultThreadStart, stops and joins the default pool if it is running,
// so that its next use starts it anew with Processors. Returns the previous ones.
TProcessorAccess SetDefaultProcessors(TProcessorAccess Processors);

}  // namespace ThreadPoolTesting
