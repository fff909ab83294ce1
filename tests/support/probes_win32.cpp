#include <windows.h>

#include "tests/support/probes.h"

StopwatchTesting::TCounter ProcessCpuTime() {
  // In 100-nanosecond units.
  return {10'000'000, [] {
            FILETIME Created, Exited, Kernel, User;
            if (!GetProcessTimes(GetCurrentProcess(), &Created, &Exited, &Kernel, &User)) return std::uint64_t{0};
            const auto Value = [](const FILETIME& T) {
              return (static_cast<std::uint64_t>(T.dwHighDateTime) << 32) | T.dwLowDateTime;
            };
            return Value(Kernel) + Value(User);
          }};
}

namespace {

// Calls Visit for each region of the reservation that holds the calling thread's
// stack, from its base upwards, until Visit returns false.
template <class F>
void ForEachStackRegion(F Visit) {
  const char Local = 0;
  MEMORY_BASIC_INFORMATION Region{};
  if (VirtualQuery(&Local, &Region, sizeof Region) == 0) return;
  const void* const Allocation = Region.AllocationBase;
  const char* At = static_cast<const char*>(Allocation);
  while (VirtualQuery(At, &Region, sizeof Region) != 0 && Region.AllocationBase == Allocation && Visit(Region))
    At += Region.RegionSize;
}

}  // namespace

std::size_t CurrentThreadStackSize() {
  // The stack is one reservation: every region of it.
  std::size_t Size = 0;
  ForEachStackRegion([&](const MEMORY_BASIC_INFORMATION& Region) {
    Size += Region.RegionSize;
    return true;
  });
  return Size;
}

std::size_t GuardBelowCurrentStack() {
  // From the reservation's base up to the first page the thread may touch.
  std::size_t Guard = 0;
  ForEachStackRegion([&](const MEMORY_BASIC_INFORMATION& Region) {
    const bool Untouchable = Region.State != MEM_COMMIT || (Region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0;
    if (Untouchable) Guard += Region.RegionSize;
    return Untouchable;
  });
  return Guard;
}

std::size_t MappedAddressSpace() { return 0; }

std::uint64_t CurrentThreadNumber() { return GetCurrentThreadId(); }

std::optional<bool> ThreadSleeps(std::uint64_t) { return std::nullopt; }
