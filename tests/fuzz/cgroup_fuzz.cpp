// The cgroup reader on any /proc/self/cgroup and any cgroup files: what a
// container, a bind mount or another kernel may put there.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/processors.h"
#include "tests/fuzz/fuzz_check.h"

// The input: the contents of /proc/self/cgroup, then those of each further file
// the reader asks for, in the order it asks, NUL between them; a part that is
// one byte 0x01 stands for a file that is missing, and so does every file
// asked for after the last part.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<std::string> Parts(1);
  for (std::size_t I = 0; I < Size; ++I) {
    if (Data[I] == 0)
      Parts.emplace_back();
    else
      Parts.back().push_back(static_cast<char>(Data[I]));
  }
  std::size_t Next = 1;
  bool SelfRead = false;
  const TReadFile ReadFile = [&](const std::string& Path) -> std::optional<std::string> {
    if (Path == "/proc/self/cgroup") {
      FUZZ_CHECK(!SelfRead, "/proc/self/cgroup read twice");
      SelfRead = true;
      return Parts[0];
    }
    // Only the cgroup file system, and never by a path that climbs out of it.
    FUZZ_CHECK(Path.rfind("/sys/fs/cgroup/", 0) == 0, "a file read outside /sys/fs/cgroup");
    FUZZ_CHECK(Path.find("/../") == std::string::npos && Path.find("/./") == std::string::npos &&
                   Path.find("//") == std::string::npos,
               "a path that is not in its plain form");
    if (Next >= Parts.size() || Parts[Next] == "\x01") {
      ++Next;
      return std::nullopt;
    }
    return Parts[Next++];
  };

  TLinuxProcessorFacts Facts;
  Facts.Online = 16;
  Facts.Affinity = 8;
  ReadCgroupQuotas(ReadFile, Facts);
  FUZZ_CHECK(SelfRead, "/proc/self/cgroup was not read");
  const TProcessorCount Count = CountProcessors(Facts);
  FUZZ_CHECK(Count.Count >= 1 && Count.Count <= Facts.Affinity, "a count outside 1 to the affinity's");
  FUZZ_CHECK(Count.PerGroup.size() == 1 && Count.PerGroup[0] == Count.Count, "a Linux count in several groups");
  return 0;
}
