// The processors a Linux process may use: its affinity mask, of any size, and
// the CPU quota of its cgroup (v2, or v1's cpu controller).
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "platform/rtl/processors.h"

// A system file's reading: a FIFO put in a cgroup file's place must not hold
// the count up waiting for a writer, so the file opens without blocking; only a
// regular file is read (a FIFO, socket or device is no cgroup's file).
TFileCalls SystemFileCalls(TRawRead Read) {
  return {
      .Open = [](const std::string& Path) { return open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); },
      .IsRegular =
          [](int File) {
            struct stat Status {};
            return fstat(File, &Status) == 0 && S_ISREG(Status.st_mode);
          },
      .Read = [Read = std::move(Read)](int File, char* Buffer,
                                       std::size_t Size) { return ReadRetried(Read, File, Buffer, Size); },
      .Close = [](int File) { close(File); },
  };
}

void JoinProcessorGroup(unsigned) {}

TProcessorCount CountProcessors() {
  TLinuxProcessorFacts Facts;
  Facts.Affinity = AffinityCount(
      [](std::size_t Bytes, void* Mask) { return sched_getaffinity(0, Bytes, static_cast<cpu_set_t*>(Mask)); });
  const long Online = sysconf(_SC_NPROCESSORS_ONLN);
  Facts.Online = static_cast<unsigned>(std::clamp<long>(Online, 1, std::numeric_limits<unsigned>::max()));
  const TFileCalls Calls =
      SystemFileCalls([](int File, char* Buffer, std::size_t Size) -> long { return read(File, Buffer, Size); });
  ReadCgroupQuotas([&](const std::string& Path) { return ReadSystemFile(Calls, Path); }, Facts);
  return CountProcessors(Facts);
}
