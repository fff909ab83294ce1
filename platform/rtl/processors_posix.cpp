// The processors a Linux process may use: its affinity mask, of any size, and
// the CPU quota of its cgroup (v2, or v1's cpu controller).
#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/rtl/processors.h"

namespace {

std::optional<std::string> ReadFile(const std::string& Path) {
  std::ifstream File(Path);
  if (!File) return std::nullopt;
  std::ostringstream Text;
  Text << File.rdbuf();
  if (File.bad()) return std::nullopt;
  return Text.str();
}

// Path ("/a/b") and each cgroup above it, up to the root ("/a", "/").
std::vector<std::string> Levels(std::string Path) {
  std::vector<std::string> Result;
  while (!Path.empty() && Path != "/") {
    Result.push_back(Path);
    Path.erase(Path.rfind('/'));
  }
  Result.push_back("");
  return Result;
}

bool HasController(const std::string& List, const std::string& Name) {
  std::istringstream Items(List);
  for (std::string Item; std::getline(Items, Item, ',');)
    if (Item == Name) return true;
  return false;
}

// The quotas of the cgroups the process is in, from /proc/self/cgroup: "0::PATH"
// for v2, "ID:CONTROLLERS:PATH" for v1.
void ReadQuotas(TLinuxProcessorFacts& Facts) {
  const auto Self = ReadFile("/proc/self/cgroup");
  if (!Self) return;
  std::istringstream Lines(*Self);
  for (std::string Line; std::getline(Lines, Line);) {
    const auto First = Line.find(':'), Second = Line.find(':', First + 1);
    if (First == std::string::npos || Second == std::string::npos) continue;
    const std::string Controllers = Line.substr(First + 1, Second - First - 1), Path = Line.substr(Second + 1);
    if (Line.compare(0, First, "0") == 0 && Controllers.empty()) {
      for (const std::string& Level : Levels(Path))
        if (auto Max = ReadFile("/sys/fs/cgroup" + Level + "/cpu.max")) Facts.CpuMax.push_back(*Max);
    } else if (HasController(Controllers, "cpu")) {
      for (const char* Root : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"})
        for (const std::string& Level : Levels(Path)) {
          const std::string Folder = Root + Level;
          auto Quota = ReadFile(Folder + "/cpu.cfs_quota_us"), Period = ReadFile(Folder + "/cpu.cfs_period_us");
          if (Quota && Period) Facts.CfsQuotaPeriod.emplace_back(*Quota, *Period);
        }
    }
  }
}

}  // namespace

void JoinProcessorGroup(unsigned) {}

TProcessorCount CountProcessors() {
  TLinuxProcessorFacts Facts;
  Facts.Affinity = AffinityCount(
      [](std::size_t Bytes, void* Mask) { return sched_getaffinity(0, Bytes, static_cast<cpu_set_t*>(Mask)); });
  const long Online = sysconf(_SC_NPROCESSORS_ONLN);
  Facts.Online = Online > 0 ? static_cast<unsigned>(Online) : 1;
  ReadQuotas(Facts);
  return CountProcessors(Facts);
}
