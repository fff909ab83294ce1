#include "platform/rtl/processors.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <sstream>

namespace {

// A quota in processors from a quota and a period in microseconds, rounded up;
// none for a missing or malformed one, and for "max" or a negative quota.
std::optional<unsigned> QuotaOf(const std::string& Quota, const std::string& Period) {
  if (Quota == "max") return std::nullopt;
  try {
    std::size_t QuotaEnd = 0, PeriodEnd = 0;
    const long long Q = std::stoll(Quota, &QuotaEnd), P = std::stoll(Period, &PeriodEnd);
    if (Q <= 0 || P <= 0) return std::nullopt;
    const long long Processors = (Q + P - 1) / P;
    return static_cast<unsigned>(std::min<long long>(Processors, std::numeric_limits<unsigned>::max()));
  } catch (...) {
    return std::nullopt;
  }
}

std::string Trimmed(const std::string& S) {
  const auto First = S.find_first_not_of(" \t\r\n");
  if (First == std::string::npos) return {};
  return S.substr(First, S.find_last_not_of(" \t\r\n") - First + 1);
}

// Appends each of Parts in turn (GCC 12 misreads "literal" + std::string as an overlapping copy).
template <class... TParts>
std::string Concat(const TParts&... Parts) {
  std::string Text;
  (Text.append(Parts), ...);
  return Text;
}

std::string Joined(const std::vector<unsigned>& Counts) {
  std::string Text;
  for (const unsigned C : Counts) {
    if (!Text.empty()) Text += '+';
    Text.append(std::to_string(C));
  }
  return Text;
}

}  // namespace

TProcessorCount CountProcessors(const TLinuxProcessorFacts& Facts) {
  TProcessorCount Result;
  const unsigned Online = std::max(1u, Facts.Online);
  const unsigned Visible = Facts.Affinity > 0 ? Facts.Affinity : Online;
  Result.Source = Facts.Affinity > 0 ? Concat("affinity ", std::to_string(Visible), " of ", std::to_string(Online))
                                     : Concat("online ", std::to_string(Online));
  std::optional<unsigned> Quota;
  std::string QuotaKind;
  const auto Tighten = [&](std::optional<unsigned> Q, const char* Kind) {
    if (Q && (!Quota || *Q < *Quota)) {
      Quota = Q;
      QuotaKind = Kind;
    }
  };
  for (const std::string& Line : Facts.CpuMax) {
    std::istringstream Fields(Trimmed(Line));
    std::string QuotaField, PeriodField = "100000";
    Fields >> QuotaField >> PeriodField;
    Tighten(QuotaOf(QuotaField, PeriodField), "cgroup v2");
  }
  for (const auto& [QuotaText, PeriodText] : Facts.CfsQuotaPeriod) Tighten(QuotaOf(Trimmed(QuotaText), Trimmed(PeriodText)), "cgroup v1");
  Result.Count = Visible;
  if (Quota && *Quota < Visible) {
    Result.Count = std::max(1u, *Quota);
    Result.Source.append(Concat(", quota ", std::to_string(Result.Count), " (", QuotaKind, ")"));
  }
  Result.PerGroup = {Result.Count};
  return Result;
}

unsigned AffinityCount(const std::function<int(std::size_t Bytes, void* Mask)>& GetAffinity) {
  // From 1024 processors (the C library's fixed set) to a million.
  for (std::size_t Bytes = 128; Bytes <= (std::size_t{1} << 17); Bytes *= 2) {
    std::vector<std::uint64_t> Mask(Bytes / sizeof(std::uint64_t));
    if (GetAffinity(Bytes, Mask.data()) != 0) continue;
    unsigned Count = 0;
    for (const std::uint64_t Word : Mask) Count += static_cast<unsigned>(std::popcount(Word));
    return Count;
  }
  return 0;
}

std::vector<unsigned> GroupOfEachWorker(const std::vector<unsigned>& PerGroup) {
  std::vector<unsigned> Groups;
  for (unsigned Group = 0; Group < PerGroup.size(); ++Group) Groups.insert(Groups.end(), PerGroup[Group], Group);
  if (Groups.empty()) Groups.push_back(0);
  return Groups;
}

TProcessorCount CountProcessors(const TWindowsProcessorFacts& Facts) {
  TProcessorCount Result;
  const unsigned Affinity = std::max(1u, Facts.AffinityCount);
  const auto Single = [&](unsigned Count, std::string Source) {
    Result.Count = std::max(1u, Count);
    Result.PerGroup = {Result.Count};
    Result.Source = std::move(Source);
    return Result;
  };
  if (!Facts.SixtyFourBit)
    return Single(Affinity, Concat("affinity ", std::to_string(Affinity), " (a 32-bit process sees at most 32)"));

  std::vector<unsigned> PerGroup;
  if (std::accumulate(Facts.CpuSetsPerGroup.begin(), Facts.CpuSetsPerGroup.end(), 0u) > 0) {
    PerGroup = Facts.CpuSetsPerGroup;
    Result.Source = "CPU sets ";
  } else {
    const unsigned Primary =
        Facts.PrimaryGroup < Facts.ActivePerGroup.size() ? Facts.ActivePerGroup[Facts.PrimaryGroup] : Affinity;
    if (Facts.ActivePerGroup.size() <= 1 || Affinity < Primary)
      return Single(Affinity, Concat("affinity ", std::to_string(Affinity), " of ", std::to_string(Primary)));
    PerGroup = Facts.ActivePerGroup;
    Result.Source = "groups ";
  }
  const auto Used = static_cast<std::size_t>(std::count_if(PerGroup.begin(), PerGroup.end(), [](unsigned C) { return C > 0; }));
  if (Used == 0) return Single(Affinity, Concat("affinity ", std::to_string(Affinity)));
  Result.PerGroup = PerGroup;
  Result.Count = std::accumulate(PerGroup.begin(), PerGroup.end(), 0u);
  // One group that is not the primary one needs its workers sent there too.
  const bool OnlyPrimary = Used == 1 && Facts.PrimaryGroup < PerGroup.size() && PerGroup[Facts.PrimaryGroup] > 0;
  Result.AssignGroups = !OnlyPrimary && !Facts.ThreadsSpanGroups;
  Result.Source.append(Joined(PerGroup));
  if (Used > 1) Result.Source.append(Result.AssignGroups ? ", workers assigned to groups" : ", threads span groups");
  return Result;
}
