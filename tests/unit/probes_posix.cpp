/*
 * Reads the process's CPU clock and the calling thread's stack size through the system's own
 * calls.
 */
#include <pthread.h>
#include <time.h>

#include "tests/unit/probes.h"

TStopwatch::TCounter ProcessCpuTime() {
  return {1'000'000'000, [] {
            timespec T{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
            return static_cast<std::uint64_t>(T.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(T.tv_nsec);
          }};
}

std::size_t CurrentThreadStackSize() {
  pthread_attr_t Attributes;
  if (pthread_getattr_np(pthread_self(), &Attributes) != 0) return 0;
  void* Base = nullptr;
  std::size_t Size = 0;
  if (pthread_attr_getstack(&Attributes, &Base, &Size) != 0) Size = 0;
  // A failed read still comes through here, with Size 0, so the attributes are released either
  // way.
  pthread_attr_destroy(&Attributes);
  return Size;
}
