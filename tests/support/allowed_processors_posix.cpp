/*
 * Saves the calling thread's processor set, narrows it to the first Count members and restores it
 * on destruction.
 */
#include <sched.h>

#include <cstddef>

#include "tests/support/allowed_processors.h"

struct TAllowedProcessors::TSaved {
  cpu_set_t Set;
};

TAllowedProcessors::TAllowedProcessors(unsigned Count) : FSaved(std::make_unique<TSaved>()) {
  if (sched_getaffinity(0, sizeof FSaved->Set, &FSaved->Set) != 0) return;
  cpu_set_t Set;
  CPU_ZERO(&Set);
  unsigned Taken = 0;
  for (std::size_t Cpu = 0; Cpu < CPU_SETSIZE && Taken < Count; ++Cpu)
    if (CPU_ISSET(Cpu, &FSaved->Set)) {
      CPU_SET(Cpu, &Set);
      ++Taken;
    }
  // From processors 1, 3 and 5, a Count of 2 takes 1 and 3; with too few, nothing is changed.
  FAllowed = Taken == Count && sched_setaffinity(0, sizeof Set, &Set) == 0;
}

TAllowedProcessors::~TAllowedProcessors() {
  if (FAllowed) sched_setaffinity(0, sizeof FSaved->Set, &FSaved->Set);
}
