// The CPU quota's arithmetic on any cpu.max and any cpu.cfs_quota_us and
// cpu.cfs_period_us: files of the cgroup file system, which a container's
// maker, a bind mount or another kernel may fill with anything.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/processors.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// A positive whole number of at most 18 digits (so far below the range of
// long long), written as the kernel writes it; none for anything else.
std::optional<std::int64_t> PlainNumber(const std::string& Text) {
  if (Text.empty() || Text.size() > 18 || Text.front() == '0') return std::nullopt;
  std::int64_t Value = 0;
  for (const char C : Text) {
    if (C < '0' || C > '9') return std::nullopt;
    Value = Value * 10 + (C - '0');
  }
  return Value;
}

}  // namespace

// The input: parts with NUL between them. The first byte of the first part
// says how many of the parts after it are cpu.max files (0 to 3); the parts
// after those are quota and period pairs of cgroup v1. Within a part, a byte
// 0xFE and the eight after it stand for the decimal text of that signed 64-bit
// number (little-endian), so that the fuzzer reaches the numbers at the ends
// of the range, where the arithmetic can overflow.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  std::vector<std::string> Parts(1);
  for (std::size_t I = 1; I < Size; ++I) {
    if (Data[I] == 0) {
      Parts.emplace_back();
    } else if (Data[I] == 0xFE && I + 8 < Size) {
      std::uint64_t Bits = 0;
      for (std::size_t Byte = 0; Byte < 8; ++Byte) Bits |= std::uint64_t{Data[I + 1 + Byte]} << (8 * Byte);
      Parts.back().append(std::to_string(static_cast<std::int64_t>(Bits)));
      I += 8;
    } else {
      Parts.back().push_back(static_cast<char>(Data[I]));
    }
  }
  TLinuxProcessorFacts Facts;
  Facts.Online = 64;
  Facts.Affinity = 48;
  const std::size_t CpuMaxFiles = std::min<std::size_t>(Data[0] % 4, Parts.size());
  Facts.CpuMax.assign(Parts.begin(), Parts.begin() + static_cast<std::ptrdiff_t>(CpuMaxFiles));
  for (std::size_t I = CpuMaxFiles; I + 1 < Parts.size(); I += 2)
    Facts.CfsQuotaPeriod.emplace_back(Parts[I], Parts[I + 1]);

  const TProcessorCount Count = CountProcessors(Facts);
  FUZZ_CHECK(Count.Count >= 1 && Count.Count <= Facts.Affinity, "a count outside 1 to the affinity's");

  // A further quota never raises the count.
  TLinuxProcessorFacts Fewer = Facts;
  if (!Fewer.CfsQuotaPeriod.empty())
    Fewer.CfsQuotaPeriod.pop_back();
  else if (!Fewer.CpuMax.empty())
    Fewer.CpuMax.pop_back();
  FUZZ_CHECK(CountProcessors(Fewer).Count >= Count.Count, "a further quota raised the count");

  // One cgroup v2 file "QUOTA PERIOD\n" of plain numbers: the quota in
  // processors rounded up, at least 1, at most the affinity's.
  if (Facts.CpuMax.size() == 1 && Facts.CfsQuotaPeriod.empty()) {
    const std::string& Line = Facts.CpuMax[0];
    const auto Space = Line.find(' ');
    if (Space != std::string::npos && !Line.empty() && Line.back() == '\n') {
      const auto Quota = PlainNumber(Line.substr(0, Space)),
                 Period = PlainNumber(Line.substr(Space + 1, Line.size() - Space - 2));
      if (Quota && Period) {
        const std::int64_t Processors = *Quota / *Period + (*Quota % *Period != 0 ? 1 : 0);
        const auto Expected = static_cast<unsigned>(std::clamp<std::int64_t>(Processors, 1, Facts.Affinity));
        FUZZ_CHECK(Count.Count == Expected, "the quota of a plain cpu.max is not its processors rounded up");
      }
    }
  }
  return 0;
}
