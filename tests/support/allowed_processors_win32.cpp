/*
 * Narrows the process's affinity mask to its lowest Count set bits, and restores the saved mask on
 * destruction.
 */
#include <windows.h>

#include "tests/support/allowed_processors.h"

struct TAllowedProcessors::TSaved {
  DWORD_PTR Mask = 0;
};

TAllowedProcessors::TAllowedProcessors(unsigned Count) : FSaved(std::make_unique<TSaved>()) {
  DWORD_PTR System = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &FSaved->Mask, &System)) return;
  DWORD_PTR Mask = 0;
  unsigned Taken = 0;
  // Bit becomes 0 when shifted past the top, ending the scan. Mask 1101 with Count 2 gives 0101.
  for (DWORD_PTR Bit = 1; Bit != 0 && Taken < Count; Bit <<= 1)
    if (FSaved->Mask & Bit) {
      Mask |= Bit;
      ++Taken;
    }
  FAllowed = Taken == Count && SetProcessAffinityMask(GetCurrentProcess(), Mask);
}

TAllowedProcessors::~TAllowedProcessors() {
  if (FAllowed) SetProcessAffinityMask(GetCurrentProcess(), FSaved->Mask);
}
