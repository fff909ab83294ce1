#include "platform/rtl/processors.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

namespace {

// The number that Text is, whole; none for anything else, and for a number
// beyond the range of long long.
std::optional<long long> WholeNumber(std::string_view Text) {
  long long Value = 0;
  const char* const End = Text.data() + Text.size();
  const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
  if (Error != std::errc{} || Stop != End) return std::nullopt;
  return Value;
}

// A quota in processors from a quota and a period in microseconds, rounded up;
// none for a missing or malformed one, for "max" or a negative quota, and for
// one too large to be read, which is beyond any processor count.
std::optional<unsigned> QuotaOf(std::string_view Quota, std::string_view Period) {
  if (Quota == "max") return std::nullopt;
  const std::optional<long long> Q = WholeNumber(Quota), P = WholeNumber(Period);
  if (!Q || !P || *Q <= 0 || *P <= 0) return std::nullopt;
  // Rounded up without a sum, which could overflow.
  const long long Processors = *Q / *P + (*Q % *P != 0 ? 1 : 0);
  return static_cast<unsigned>(std::min<long long>(Processors, std::numeric_limits<unsigned>::max()));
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
    std::string QuotaField, PeriodField = "100000", Extra;
    Fields >> QuotaField >> PeriodField;
    if (!(Fields >> Extra)) Tighten(QuotaOf(QuotaField, PeriodField), "cgroup v2");
  }
  for (const auto& [QuotaText, PeriodText] : Facts.CfsQuotaPeriod)
    Tighten(QuotaOf(Trimmed(QuotaText), Trimmed(PeriodText)), "cgroup v1");
  Result.Count = Visible;
  if (Quota && *Quota < Visible) {
    Result.Count = std::max(1u, *Quota);
    Result.Source.append(Concat(", quota ", std::to_string(Result.Count), " (", QuotaKind, ")"));
  }
  Result.PerGroup = {Result.Count};
  return Result;
}

namespace {

// Where the kernel's path of a cgroup must end: a file's path is at most PATH_MAX.
constexpr std::size_t LongestPath = 4096;

// The cgroup at Path ("/a/b") and each one above it, up to the root, as folders
// below a hierarchy's mount point ("", "/a", "/a/b"); none for a path that the
// kernel does not write: not absolute, climbing with "." or "..", too long.
std::vector<std::string> Levels(const std::string& Path) {
  if (Path.empty() || Path.front() != '/' || Path.size() > LongestPath) return {};
  std::vector<std::string> Result{""};
  std::string Folder;
  std::istringstream Names(Path);
  for (std::string Name; std::getline(Names, Name, '/');) {
    if (Name.empty()) continue;
    if (Name == "." || Name == "..") return {};
    Folder.append(Concat("/", Name));
    Result.push_back(Folder);
  }
  return Result;
}

bool HasController(const std::string& List, const std::string& Name) {
  std::istringstream Items(List);
  for (std::string Item; std::getline(Items, Item, ',');)
    if (Item == Name) return true;
  return false;
}

}  // namespace

std::optional<std::string> ReadSystemFile(const TFileCalls& Calls, const std::string& Path) {
  const int File = Calls.Open(Path);
  if (File < 0) return std::nullopt;
  std::optional<std::string> Text;
  if (Calls.IsRegular(File)) {
    Text.emplace();
    char Buffer[4096];
    for (;;) {
      const long N = Calls.Read(File, Buffer, sizeof Buffer);
      if (N == 0) break;
      if (N < 0 || Text->size() + static_cast<std::size_t>(N) > LongestSystemFile) {
        Text.reset();
        break;
      }
      Text->append(Buffer, static_cast<std::size_t>(N));
    }
  }
  Calls.Close(File);
  return Text;
}

// /proc/self/cgroup has a line "0::PATH" for v2 and "ID:CONTROLLERS:PATH" for
// each v1 hierarchy; PATH may hold colons itself.
void ReadCgroupQuotas(const TReadFile& ReadFile, TLinuxProcessorFacts& Facts) {
  const std::optional<std::string> Self = ReadFile("/proc/self/cgroup");
  if (!Self) return;
  std::istringstream Lines(*Self);
  for (std::string Line; std::getline(Lines, Line);) {
    const auto First = Line.find(':');
    if (First == std::string::npos) continue;
    const auto Second = Line.find(':', First + 1);
    if (Second == std::string::npos) continue;
    const std::string Id = Line.substr(0, First), Controllers = Line.substr(First + 1, Second - First - 1);
    const std::vector<std::string> Folders = Levels(Line.substr(Second + 1));
    if (Id == "0" && Controllers.empty()) {
      for (const std::string& Folder : Folders)
        if (auto Max = ReadFile(Concat("/sys/fs/cgroup", Folder, "/cpu.max"))) Facts.CpuMax.push_back(std::move(*Max));
    } else if (HasController(Controllers, "cpu")) {
      for (const char* Root : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"})
        for (const std::string& Folder : Folders) {
          auto Quota = ReadFile(Concat(Root, Folder, "/cpu.cfs_quota_us"));
          auto Period = ReadFile(Concat(Root, Folder, "/cpu.cfs_period_us"));
          if (Quota && Period) Facts.CfsQuotaPeriod.emplace_back(std::move(*Quota), std::move(*Period));
        }
    }
  }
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

long ReadRetried(const TRawRead& Read, int File, char* Buffer, std::size_t Size) {
  for (;;) {
    errno = 0;
    const long N = Read(File, Buffer, Size);
    if (N >= 0 || errno != EINTR) return N;
  }
}

void ReadProcessorGroups(const TProcessorGroupCalls& Calls, TWindowsProcessorFacts& Facts) {
  // Without all three the facts name no group: the affinity mask is all there is.
  if (!Calls.GroupCount || !Calls.ActiveCount || !Calls.ThreadGroup) return;
  const unsigned Groups = Calls.GroupCount();
  for (unsigned Group = 0; Group < Groups; ++Group) Facts.ActivePerGroup.push_back(Calls.ActiveCount(Group));
  if (const std::optional<unsigned> Primary = Calls.ThreadGroup()) Facts.PrimaryGroup = *Primary;
}

void JoinProcessorGroupWith(const TProcessorGroupCalls& Calls, unsigned Group) {
  if (!Calls.ActiveCount || !Calls.SetThreadGroup) return;
  const unsigned Count = Calls.ActiveCount(Group);
  if (Count == 0) return;
  const unsigned Bits = std::min(Calls.MaskBits, 64u);
  const std::uint64_t All = Bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << Bits) - 1;
  // A shift by the mask's whole width is undefined: a full group takes every bit.
  const std::uint64_t Mask = Count >= Bits ? All : (std::uint64_t{1} << Count) - 1;
  // A thread the system will not move stays where it is: it still does its share.
  Calls.SetThreadGroup(Group, Mask);
}

std::vector<unsigned> CpuSetsPerGroup(const std::vector<unsigned char>& Information,
                                      const std::vector<std::uint32_t>& Ids, std::size_t Groups) {
  std::vector<unsigned> PerGroup(Groups, 0);
  for (std::size_t At = 0; At + 14 <= Information.size();) {
    std::uint32_t Size = 0, Type = 0, Id = 0;
    std::uint16_t Group = 0;
    std::memcpy(&Size, &Information[At], 4);
    std::memcpy(&Type, &Information[At + 4], 4);
    std::memcpy(&Id, &Information[At + 8], 4);
    std::memcpy(&Group, &Information[At + 12], 2);
    if (Size == 0) break;
    if (Type == 0 && Group < Groups)
      for (const std::uint32_t Wanted : Ids)
        if (Wanted == Id) ++PerGroup[Group];
    At += Size;
  }
  return PerGroup;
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
  const auto Used =
      static_cast<std::size_t>(std::count_if(PerGroup.begin(), PerGroup.end(), [](unsigned C) { return C > 0; }));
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
