#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/rtl/unicode_string.h"

// The running program's file name, without its folder and extension
// ("Morvane" for /usr/bin/Morvane and for C:\Programs\Morvane.exe), from a path
// of any length; "morvane" when the system gives no name.
UnicodeString ExecutableBaseName();

// The seam under ExecutableBaseName: the name from the first of Paths that ends
// in a file name (the platform's separators end a folder), else "morvane".
UnicodeString ProgramNameFromPaths(const std::vector<UnicodeString>& Paths);
// The characters that end a folder in a path here: "/", and on Windows "\\" too.
extern const char16_t PathSeparators[];

// What a toolkit needs of the process's limits before it starts.
struct TStartNeeds {
  std::size_t FreeDescriptors = 0;    // file descriptors free below the soft limit
  std::size_t StackBytes = 0;         // the main thread's stack, and each new thread's by default
  std::size_t AddressSpaceBytes = 0;  // address space free below the limit on it
};
// Raises a low soft limit towards its hard one: on file descriptors up to 1024
// (code that still uses select() cannot take more), on the stack up to 8 MiB (the
// usual default), which threads started from then on take for their own stacks
// too, on the address space as far as Needs asks. Under a limit on the address
// space the C library keeps to one malloc arena: each further one, which a new
// thread makes at its first allocation, reserves 64 MiB of it. Returns what is
// still short, where a hard limit leaves less than Needs:
// one line that names the limit; empty when nothing is. It raises nothing: under
// a small stack, an exception's unwinding would need more than is left. Windows
// has none of these limits: there it does nothing.
std::string RaiseStartLimits(const TStartNeeds& Needs);
// The start's policy on those limits: raises them as RaiseStartLimits does and,
// where one is still short, ends the process at once with status 1 after one
// line on standard error, "<program name>: <what is short>". It ends the process
// without an exception, whose unwinding a small stack may not hold. Windows has
// none of these limits: there it does nothing.
void EnsureStartLimits(const TStartNeeds& Needs);
