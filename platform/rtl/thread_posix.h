#pragma once

// What the POSIX threads' file (thread_posix.cpp) gives the other POSIX files.
#include <cstddef>

// The address space the process has mapped, as a limit on it (ulimit -v) counts
// it; 0 where that cannot be read.
std::size_t AddressSpaceMapped();
