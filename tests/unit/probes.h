#pragma once

#include <cstddef>

#include "platform/rtl/stopwatch.h"

// What the tests read from the system about this process, per operating system.

// The CPU time that all threads of this process have used: a clock that only
// work advances, and that a loaded machine does not stretch.
TStopwatch::TCounter ProcessCpuTime();

// The address space the calling thread's stack holds, in bytes.
std::size_t CurrentThreadStackSize();

// The address space this process has mapped, in bytes, where a thread's stack is
// the program's to give back (Linux); 0 where the system frees it itself when
// the thread ends (Windows).
std::size_t MappedAddressSpace();
