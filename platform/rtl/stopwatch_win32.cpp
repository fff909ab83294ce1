#include <windows.h>

#include "platform/rtl/stopwatch.h"

// The performance counter where the system has one, else the millisecond tick count.
TStopwatch::TClock TStopwatch::ReadSystemClock() {
  LARGE_INTEGER Frequency{};
  if (QueryPerformanceFrequency(&Frequency) && Frequency.QuadPart > 0)
    return TClock{static_cast<std::uint64_t>(Frequency.QuadPart), true};
  return TClock{1000, false};
}

std::uint64_t TStopwatch::ReadSystemCounter(const TClock& Clock) {
  if (Clock.HighResolution) {
    LARGE_INTEGER Counter{};
    QueryPerformanceCounter(&Counter);
    return static_cast<std::uint64_t>(Counter.QuadPart);
  }
  return GetTickCount64();
}
