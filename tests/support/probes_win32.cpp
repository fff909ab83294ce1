#include <windows.h>

#include "tests/support/probes.h"

TStopwatch::TCounter ProcessCpuTime() {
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

std::size_t CurrentThreadStackSize() {
  // The stack is one reservation: the regions that share the allocation that holds
  // a local variable, from its base upwards.
  const char Local = 0;
  MEMORY_BASIC_INFORMATION Region{};
  if (VirtualQuery(&Local, &Region, sizeof Region) == 0) return 0;
  const void* const Allocation = Region.AllocationBase;
  const char* At = static_cast<const char*>(Allocation);
  std::size_t Size = 0;
  while (VirtualQuery(At, &Region, sizeof Region) != 0 && Region.AllocationBase == Allocation) {
    Size += Region.RegionSize;
    At += Region.RegionSize;
  }
  return Size;
}

std::size_t GuardBelowCurrentStack() {
  // From the reservation's base up to the first page the thread may touch.
  const char Local = 0;
  MEMORY_BASIC_INFORMATION Region{};
  if (VirtualQuery(&Local, &Region, sizeof Region) == 0) return 0;
  const void* const Allocation = Region.AllocationBase;
  const char* At = static_cast<const char*>(Allocation);
  std::size_t Guard = 0;
  while (VirtualQuery(At, &Region, sizeof Region) != 0 && Region.AllocationBase == Allocation) {
    const bool Untouchable = Region.State != MEM_COMMIT || (Region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0;
    if (!Untouchable) break;
    Guard += Region.RegionSize;
    At += Region.RegionSize;
  }
  return Guard;
}

std::size_t MappedAddressSpace() { return 0; }
