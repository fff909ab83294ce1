#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/rtl/stopwatch_testing.h"

// What the tests read from the system about this process, per operating system.

// The CPU time that all threads of this process have used: a clock that only
// work advances, and that a loaded machine does not stretch.
StopwatchTesting::TCounter ProcessCpuTime();

// The address space the calling thread's stack holds, in bytes.
std::size_t CurrentThreadStackSize();

// The inaccessible address space right below the lowest byte the calling thread's
// stack may use, in bytes, where an overflow of the stack faults: on Linux the
// mapping without access that ends where the stack begins; on Windows the pages at
// the bottom of the stack's reservation that are reserved only, without access or
// guard pages. 0 where there is none.
std::size_t GuardBelowCurrentStack();

// The address space this process has mapped, in bytes, where a thread's stack is
// the program's to give back (Linux); 0 where the system frees it itself when
// the thread ends (Windows).
std::size_t MappedAddressSpace();

// The calling thread's number, as ThreadSleeps takes it.
std::uint64_t CurrentThreadNumber();

// Whether the thread Number of this process sleeps, waiting for something (a lock,
// a condition), rather than runs or is ready to run: true or false where the
// system tells (Linux), empty where it does not (Windows).
std::optional<bool> ThreadSleeps(std::uint64_t Number);
