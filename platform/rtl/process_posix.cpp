#include <sched.h>
#include <unistd.h>

#include <string>

#include "platform/rtl/process.h"

UnicodeString ExecutableBaseName() {
  std::string Path(4096, '\0');
  const ssize_t N = readlink("/proc/self/exe", Path.data(), Path.size() - 1);
  Path.resize(N > 0 ? static_cast<std::size_t>(N) : 0);
  std::string Name = Path.substr(Path.find_last_of('/') + 1);
  if (const auto Dot = Name.find_last_of('.'); Dot != std::string::npos && Dot > 0) Name.resize(Dot);
  return UnicodeString::FromUtf8(Name);
}

unsigned AvailableProcessors() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) {
    const int Count = CPU_COUNT(&Set);
    if (Count > 0) return static_cast<unsigned>(Count);
  }
  const long Online = sysconf(_SC_NPROCESSORS_ONLN);
  return Online > 0 ? static_cast<unsigned>(Online) : 1;
}
