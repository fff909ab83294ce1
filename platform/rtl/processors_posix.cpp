// The processors a Linux process may use: its affinity mask, of any size, and
// the CPU quota of its cgroup (v2, or v1's cpu controller).
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>

#include "platform/rtl/processors.h"

namespace {

// The files read here are a line or a few; one that goes on past this (a device
// bound over it, say) is no cgroup's.
constexpr std::size_t LongestFile = 1 << 20;

// The file's contents; none where it cannot be opened or read (a folder), or
// goes on past LongestFile.
std::optional<std::string> ReadFile(const std::string& Path) {
  const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (File < 0) return std::nullopt;
  std::string Text;
  char Buffer[4096];
  for (;;) {
    const ssize_t N = read(File, Buffer, sizeof Buffer);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0 || Text.size() + static_cast<std::size_t>(N) > LongestFile) {
      close(File);
      if (N == 0) return Text;
      return std::nullopt;
    }
    Text.append(Buffer, static_cast<std::size_t>(N));
  }
}

}  // namespace

void JoinProcessorGroup(unsigned) {}

TProcessorCount CountProcessors() {
  TLinuxProcessorFacts Facts;
  Facts.Affinity = AffinityCount(
      [](std::size_t Bytes, void* Mask) { return sched_getaffinity(0, Bytes, static_cast<cpu_set_t*>(Mask)); });
  const long Online = sysconf(_SC_NPROCESSORS_ONLN);
  Facts.Online = static_cast<unsigned>(std::clamp<long>(Online, 1, std::numeric_limits<unsigned>::max()));
  ReadCgroupQuotas(ReadFile, Facts);
  return CountProcessors(Facts);
}
