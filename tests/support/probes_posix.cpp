/*
 * Measures this process and its threads through pthread attributes, the CPU clock and the text
 * files under /proc/self. The stack's bounds come from pthreads, and its guard is then looked up
 * among the process's mappings. A source that cannot be opened gives 0 or, for a thread's state,
 * an empty result.
 */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "tests/support/probes.h"

StopwatchTesting::TCounter ProcessCpuTime() {
  // The counter ticks in nanoseconds: 2 s and 5 ns of CPU time read as 2000000005.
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
  pthread_attr_destroy(&Attributes);
  return Size;
}

std::size_t GuardBelowCurrentStack() {
  pthread_attr_t Attributes;
  if (pthread_getattr_np(pthread_self(), &Attributes) != 0) return 0;
  void* Base = nullptr;
  std::size_t Size = 0;
  const int Error = pthread_attr_getstack(&Attributes, &Base, &Size);
  pthread_attr_destroy(&Attributes);
  if (Error != 0) return 0;
  // Lines "START-END PERMS ...", in hexadecimal, in order of address.
  FILE* Maps = fopen("/proc/self/maps", "r");
  if (!Maps) return 0;
  // The base is the stack's lowest address, so a guard mapping has to end exactly here.
  const auto Bottom = reinterpret_cast<std::uintptr_t>(Base);
  std::size_t Guard = 0;
  char Line[512];
  while (fgets(Line, sizeof Line, Maps)) {
    unsigned long long Start = 0, End = 0;
    char Permissions[5] = {};
    if (sscanf(Line, "%llx-%llx %4s", &Start, &End, Permissions) != 3) continue;
    // With the stack's bottom at 0x8000, a line "7000-8000 ---p" gives 0x1000, or 4096 bytes.
    if (End == Bottom && strncmp(Permissions, "---", 3) == 0) Guard = static_cast<std::size_t>(End - Start);
  }
  fclose(Maps);
  return Guard;
}

std::size_t MappedAddressSpace() {
  FILE* Status = fopen("/proc/self/status", "r");
  if (!Status) return 0;
  char Line[256];
  std::size_t Kilobytes = 0;
  while (fgets(Line, sizeof Line, Status))
    if (strncmp(Line, "VmSize:", 7) == 0) Kilobytes = strtoul(Line + 7, nullptr, 10);
  fclose(Status);
  // The status line counts in KiB: "VmSize: 2048 kB" becomes 2097152 bytes.
  return Kilobytes * 1024;
}

std::uint64_t CurrentThreadNumber() { return static_cast<std::uint64_t>(gettid()); }

std::optional<bool> ThreadSleeps(std::uint64_t Number) {
  // "NUMBER (NAME) STATE ...": the state follows the name's last parenthesis.
  char Path[64];
  snprintf(Path, sizeof Path, "/proc/self/task/%llu/stat", static_cast<unsigned long long>(Number));
  FILE* Stat = fopen(Path, "r");
  if (!Stat) return std::nullopt;
  char Line[1024] = {};
  const bool Read = fgets(Line, sizeof Line, Stat) != nullptr;
  fclose(Stat);
  // The name may itself hold parentheses: in "7 (a) b) S 1" only the last one leads to the state
  // S.
  const char* Paren = Read ? strrchr(Line, ')') : nullptr;
  if (!Paren || Paren[1] != ' ') return std::nullopt;
  // Only interruptible sleep counts; a thread in uninterruptible wait (D) gives false.
  return Paren[2] == 'S';
}
