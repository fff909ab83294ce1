// How many workers the default pool takes on a given machine, from the system's
// answers given as data: machines far bigger than this one, containers with a
// CPU quota, processor groups.
#include "platform/rtl/processors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The cases fix the arithmetic: quota divided by period, rounded up, at least one, and then the
// smaller of that and the affinity. So 150000 over 100000 gives 2, 10000 over 100000 gives 1, and
// 800000 over 100000 on an affinity of 4 stays 4. A text that does not give a usable pair of
// numbers limits nothing and leaves the affinity's count.
TEST(CountProcessors, LinuxTakesTheAffinityThenTheTightestQuota) {
  struct TCase {
    const char* Name;
    // An Affinity of 0 stands for one that could not be read, and Online then takes its place.
    // CpuMax holds one v2 text per cgroup level; CfsQuotaPeriod holds v1 pairs, the quota first
    // and the period second.
    TLinuxProcessorFacts Facts;
    unsigned Expected;
  };
  // Most cases of bad or huge numbers use an affinity of 64, so that a text wrongly taken as a
  // quota shows as a smaller count. The designated initializers must keep the order in which the
  // facts declare their fields, or the table does not compile.
  const TCase Cases[] = {
      {"one processor", {.Affinity = 1, .Online = 1}, 1},
      {"15 processors", {.Affinity = 15, .Online = 15}, 15},
      {"64 processors", {.Affinity = 64, .Online = 64}, 64},
      {"2000 processors", {.Affinity = 2000, .Online = 2000}, 2000},
      {"an affinity of 4 of 64", {.Affinity = 4, .Online = 64}, 4},
      {"an unreadable affinity: every online processor", {.Affinity = 0, .Online = 48}, 48},
      {"v2 without a quota", {.Affinity = 64, .Online = 64, .CpuMax = {"max 100000\n"}}, 64},
      {"v2, two processors' worth", {.Affinity = 64, .Online = 64, .CpuMax = {"200000 100000\n"}}, 2},
      {"v2, one and a half, rounded up", {.Affinity = 64, .Online = 64, .CpuMax = {"150000 100000\n"}}, 2},
      {"v2, a tenth of one: still one", {.Affinity = 64, .Online = 64, .CpuMax = {"10000 100000\n"}}, 1},
      {"v2, a quota above the affinity", {.Affinity = 4, .Online = 64, .CpuMax = {"800000 100000\n"}}, 4},
      {"v2, the tightest level counts",
       {.Affinity = 64, .Online = 64, .CpuMax = {"max 100000\n", "300000 100000\n", "600000 100000\n"}},
       3},
      {"v2, a malformed file is none", {.Affinity = 8, .Online = 8, .CpuMax = {"lots\n", ""}}, 8},
      {"v1 without a quota", {.Affinity = 64, .Online = 64, .CfsQuotaPeriod = {{"-1\n", "100000\n"}}}, 64},
      {"v1, two processors' worth", {.Affinity = 64, .Online = 64, .CfsQuotaPeriod = {{"200000\n", "100000\n"}}}, 2},
      {"v1, one and a half, rounded up",
       {.Affinity = 64, .Online = 64, .CfsQuotaPeriod = {{"150000\n", "100000\n"}}},
       2},
      {"v1, a quota above the affinity",
       {.Affinity = 4, .Online = 64, .CfsQuotaPeriod = {{"800000\n", "100000\n"}}},
       4},
      {"v1 and v2 both: the tighter",
       {.Affinity = 64, .Online = 64, .CpuMax = {"500000 100000"}, .CfsQuotaPeriod = {{"300000", "100000"}}},
       3},
      {"no cgroup files at all", {.Affinity = 12, .Online = 16}, 12},
      {"v2, the largest quota there is", {.Affinity = 64, .Online = 64, .CpuMax = {"9223372036854775807 100000"}}, 64},
      {"v2, the largest quota in a period of 1",
       {.Affinity = 64, .Online = 64, .CpuMax = {"9223372036854775807 1"}},
       64},
      {"v2, a quota beyond any number",
       {.Affinity = 64, .Online = 64, .CpuMax = {"99999999999999999999999 100000"}},
       64},
      {"v2, a period beyond any number",
       {.Affinity = 64, .Online = 64, .CpuMax = {"200000 99999999999999999999999"}},
       64},
      {"v2, no period: the kernel's default", {.Affinity = 64, .Online = 64, .CpuMax = {"300000"}}, 3},
      {"v2, a period of 0", {.Affinity = 64, .Online = 64, .CpuMax = {"200000 0"}}, 64},
      {"v2, numbers with junk after them",
       {.Affinity = 64, .Online = 64, .CpuMax = {"200000x 100000", "200000 100000 7"}},
       64},
      {"v2, signs and blanks are no number",
       {.Affinity = 64, .Online = 64, .CpuMax = {"+200000 100000", "200000 -100000"}},
       64},
      {"v1, the largest quota there is",
       {.Affinity = 64, .Online = 64, .CfsQuotaPeriod = {{"9223372036854775807\n", "100000\n"}}},
       64},
      {"v1, the most negative quota",
       {.Affinity = 64, .Online = 64, .CfsQuotaPeriod = {{"-9223372036854775808\n", "100000\n"}}},
       64},
      {"v1, a quota beyond any number",
       {.Affinity = 64, .Online = 64, .CfsQuotaPeriod = {{"99999999999999999999999", "100000"}}},
       64},
      {"v1, an empty period", {.Affinity = 64, .Online = 64, .CfsQuotaPeriod = {{"200000", ""}}}, 64},
      // 2^32 + 1 processors: the low 32 bits alone would say one.
      {"v2, a quota of 2^32 + 1 processors", {.Affinity = 64, .Online = 64, .CpuMax = {"429496729700000 100000"}}, 64},
      {"v1, a quota of 2^32 + 1 processors",
       {.Affinity = 64, .Online = 64, .CfsQuotaPeriod = {{"429496729700000", "100000"}}},
       64},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TProcessorCount Count = CountProcessors(C.Facts);
    EXPECT_EQ(C.Expected, Count.Count) << Count.Source;
    // Linux has a single group that holds the whole count. The braces matter: they make a vector
    // of one element, where parentheses would make one of Expected zeros.
    EXPECT_EQ(std::vector<unsigned>{C.Expected}, Count.PerGroup);
    EXPECT_FALSE(Count.AssignGroups);
    EXPECT_FALSE(Count.Source.empty());
  }
}

// A file system of a few files, given as their contents; it notes each path asked for.
struct TFakeFiles {
  // Keyed by the full path and matched as an exact string. Nothing is normalised here, so a reader
  // that asks for "a//b" does not find "a/b": that is what makes the case with doubled slashes a
  // real check.
  std::map<std::string, std::string> Contents;
  // Paths that do not exist are noted too, so a test sees an attempt to leave the tree even when
  // it finds nothing.
  std::vector<std::string> Asked;
  // Not const, because each call adds to Asked. Whoever passes this object on must pass a
  // reference, or the notes may land in a copy.
  std::optional<std::string> operator()(const std::string& Path) {
    Asked.push_back(Path);
    const auto It = Contents.find(Path);
    if (It == Contents.end()) return std::nullopt;
    return It->second;
  }
};

// One file as the system calls see it: its kind, its contents, how much each
// read gives at most, and the read that fails, if one does.
struct TFakeFile {
  bool Regular = true;
  std::string Contents;
  // A small value forces short reads, so a reader that takes one read for the whole file is
  // caught.
  std::size_t Chunk = 4096;
  // The default of -1 matches no read, since the count of reads starts at 0.
  int FailingRead = -1;  // numbered from 0
};

// The system calls over one file at "/f" (any other path does not open); they
// note the reads and which handles are open.
struct TFakeCalls {
  // Must stay the first member: the test below builds the fake from a TFakeFile alone, by
  // position.
  TFakeFile File;
  int Reads = 0, Opened = 0, Closed = 0;
  // The read position, shared by all reads and not put back when the file is opened, so one fake
  // serves one reading.
  std::size_t At = 0;
  // The returned calls hold a pointer to this object, so it must outlive them and stay where it is
  // while they are used.
  TFileCalls Calls() {
    // The handle 3 is any number that is not negative; the other calls ignore it. Opened rises
    // only when the open succeeds, so a missing file leaves both Opened and Closed at 0.
    return {.Open = [this](const std::string& Path) { return Path == "/f" ? (++Opened, 3) : -1; },
            .IsRegular = [this](int) { return File.Regular; },
            .Read = [this](int, char* Buffer, std::size_t Size) -> long {
              // The failed read is counted as well: the number is compared first and raised after,
              // whichever way the call ends.
              if (Reads++ == File.FailingRead) return -1;
              // At the end of the contents the last term is 0, so the call returns 0, which is how
              // read reports the end of a file. The 14 bytes of "200000 100000\n" with a Chunk of
              // 4 come as 4, 4, 4, 2 and then 0.
              const std::size_t N = std::min({Size, File.Chunk, File.Contents.size() - At});
              std::memcpy(Buffer, File.Contents.data() + At, N);
              At += N;
              return static_cast<long>(N);
            },
            .Close = [this](int) { ++Closed; }};
  }
};

// A system file is read whole up to its bound; what is no regular file is never
// read, and every file opened is closed, whatever the outcome.
TEST(CountProcessors, LinuxReadsOnlyRegularSystemFilesToTheirBound) {
  const std::string Line = "200000 100000\n";
  struct TCase {
    const char* Name;
    std::string Path;
    TFakeFile File;
    // An empty text and no text differ: an empty file reads as "", while a file that is refused or
    // fails to read gives nothing.
    std::optional<std::string> Expected;
  };
  // A file one byte too long is refused as a whole, not cut to the bound. In the same way a
  // failure after the first 4 bytes must discard them: a quota cut short could still look like a
  // number.
  const TCase Cases[] = {
      {"a line", "/f", {.Contents = Line}, Line},
      {"an empty file", "/f", {.Contents = ""}, ""},
      {"a file given a byte a read", "/f", {.Contents = Line, .Chunk = 1}, Line},
      {"exactly the bound",
       "/f",
       {.Contents = std::string(LongestSystemFile, ' ')},
       std::string(LongestSystemFile, ' ')},
      {"exactly the bound, in odd pieces",
       "/f",
       {.Contents = std::string(LongestSystemFile, 'x'), .Chunk = 1000},
       std::string(LongestSystemFile, 'x')},
      {"a byte past the bound", "/f", {.Contents = std::string(LongestSystemFile + 1, ' ')}, std::nullopt},
      {"a missing file", "/elsewhere", {.Contents = Line}, std::nullopt},
      {"no regular file (a FIFO, a socket, a device, a folder)",
       "/f",
       {.Regular = false, .Contents = Line},
       std::nullopt},
      {"a read that fails at once", "/f", {.Contents = Line, .FailingRead = 0}, std::nullopt},
      {"a read that fails after the first", "/f", {.Contents = Line, .Chunk = 4, .FailingRead = 1}, std::nullopt},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new fake for each case, with its own copy of the file, so the position and the counts
    // start from 0.
    TFakeCalls Fake{C.File};
    const std::optional<std::string> Text = ReadSystemFile(Fake.Calls(), C.Path);
    // Presence and contents are compared apart. EXPECT_EQ on the texts would print both when they
    // differ, and they can be as long as the bound, so only the size is reported.
    EXPECT_EQ(C.Expected.has_value(), Text.has_value());
    if (C.Expected && Text) {
      EXPECT_TRUE(*C.Expected == *Text) << Text->size() << " bytes read";
    }
    EXPECT_EQ(Fake.Opened, Fake.Closed) << "a file left open";
    // The kind is asked of an open handle, so such a file may be opened, and must then be closed,
    // but no byte may be taken from it: reading a FIFO or a device can wait or have effects.
    if (!C.File.Regular) {
      EXPECT_EQ(0, Fake.Reads) << "read what is no regular file";
    }
  }
}

// Whatever /proc/self/cgroup and the files it leads to hold, the reader raises
// nothing, reads nothing outside /sys/fs/cgroup, and the count comes from what
// it could follow: the affinity (64 here) where that is nothing.
TEST(CountProcessors, LinuxReadsTheCgroupFilesWhateverTheyHold) {
  const std::string Self = "/proc/self/cgroup";
  using namespace std::string_literals;
  // 2000 levels in 4000 bytes; then one beyond PATH_MAX (4096), in 4000 levels.
  std::string Deep, TooDeep;
  // The quota for this path lies at /d/d, so the reader has to try the levels up to 1998 steps
  // above the cgroup itself to find the 7 processors.
  for (int I = 0; I < 2000; ++I) Deep += "/d";
  for (int I = 0; I < 4000; ++I) TooDeep += "/d";
  struct TCase {
    const char* Name;
    // In the cases that expect 64, the files hold traps: a quota of one processor where a reader
    // that followed a wrong path would look, or the largest quota. Following a trap gives 1 in
    // place of 64.
    std::map<std::string, std::string> Files;
    unsigned Expected;
  };
  // A line "0::path" names a v2 cgroup; "id:controllers:path" names a v1 one, whose folder is
  // called after the whole controller list, as in "cpu,cpuacct". The junk text needs its s suffix,
  // because it holds a zero byte at which a plain C string would end. The two adjacent literals of
  // the v2 path without a slash join to "/sys/fs/cgrouprel4q/cpu.max", which is what appending
  // that path directly to the root gives.
  const TCase Cases[] = {
      {"v2, the quota of the cgroup", {{Self, "0::/app\n"}, {"/sys/fs/cgroup/app/cpu.max", "200000 100000\n"}}, 2},
      {"v2, the quota of a cgroup above",
       {{Self, "0::/user.slice/app.scope\n"},
        {"/sys/fs/cgroup/user.slice/cpu.max", "300000 100000\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/cpu.max", "max 100000\n"}},
       3},
      {"v2, the root's", {{Self, "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "400000 100000\n"}}, 4},
      {"v2, a path with a colon", {{Self, "0::/a:b\n"}, {"/sys/fs/cgroup/a:b/cpu.max", "200000 100000"}}, 2},
      {"v2, slashes doubled and at the end",
       {{Self, "0:://a//b/\n"}, {"/sys/fs/cgroup/a/b/cpu.max", "200000 100000"}},
       2},
      {"v1's cpu controller, with cpuacct",
       {{Self, "4:cpu,cpuacct:/docker/x\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/cpu.cfs_quota_us", "500000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/cpu.cfs_period_us", "100000\n"}},
       5},
      {"v1's cpu controller alone",
       {{Self, "1:cpu:/x\n"},
        {"/sys/fs/cgroup/cpu/x/cpu.cfs_quota_us", "600000\n"},
        {"/sys/fs/cgroup/cpu/x/cpu.cfs_period_us", "100000\n"}},
       6},
      {"v1, a quota without its period",
       {{Self, "1:cpu:/x\n"}, {"/sys/fs/cgroup/cpu/x/cpu.cfs_quota_us", "100000\n"}},
       64},
      {"v1, another controller's files",
       {{Self, "2:cpuacct:/x\n"},
        {"/sys/fs/cgroup/cpuacct/x/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpuacct/x/cpu.cfs_period_us", "100000\n"}},
       64},
      {"no /proc/self/cgroup", {{"/sys/fs/cgroup/cpu.max", "100000 100000"}}, 64},
      {"an empty one", {{Self, ""}, {"/sys/fs/cgroup/cpu.max", "100000 100000"}}, 64},
      {"junk", {{Self, "lots\n:\n::\n:::\n\0\xff\n0:\n"s}, {"/sys/fs/cgroup/cpu.max", "100000 100000"}}, 64},
      {"v1, a path without a slash",
       {{Self, "1:cpu:rel4q\n"},
        {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/cpurel4q/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpurel4q/cpu.cfs_period_us", "100000\n"}},
       64},
      {"v2, a path without a slash",
       {{Self, "0::rel4q\n"},
        {"/sys/fs/cgroup/cpu.max", "100000 100000"},
        {"/sys/fs/cgroup/rel4q/cpu.max", "100000 100000"},
        {"/sys/fs/cgroup"
         "rel4q/cpu.max",
         "100000 100000"}},
       64},
      {"v2, an empty path", {{Self, "0::\n"}, {"/sys/fs/cgroup/cpu.max", "100000 100000"}}, 64},
      {"v2, a path that climbs out",
       {{Self, "0::/../../../tmp\n"},
        {"/sys/fs/cgroup/../../../tmp/cpu.max", "100000 100000"},
        {"/sys/fs/cgroup/cpu.max", "100000 100000"}},
       64},
      {"v1, a path that climbs out",
       {{Self, "1:cpu:/a/../..\n"},
        {"/sys/fs/cgroup/cpu/a/../../cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpu/a/../../cpu.cfs_period_us", "100000\n"}},
       64},
      {"v2, a path with a dot", {{Self, "0::/./a\n"}, {"/sys/fs/cgroup/./a/cpu.max", "100000 100000"}}, 64},
      {"v2, a cgroup 2000 deep", {{Self, "0::" + Deep + "\n"}, {"/sys/fs/cgroup/d/d/cpu.max", "700000 100000"}}, 7},
      {"a path longer than a path can be",
       {{Self, "0::" + TooDeep + "\n"}, {"/sys/fs/cgroup/cpu.max", "100000 100000"}},
       64},
      {"an id beyond any number",
       {{Self, "18446744073709551616::/\n99999999999999999999:cpu:/\n"}, {"/sys/fs/cgroup/cpu.max", "100000 100000"}},
       64},
      {"v2, the largest quota there is",
       {{Self, "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "9223372036854775807 100000\n"}},
       64},
      {"v1, the largest quota there is",
       {{Self, "1:cpu:/\n"},
        {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "9223372036854775807\n"},
        {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
       64},
      {"v1 and v2 in one file: the tighter",
       {{Self, "12:cpu,cpuacct:/a\n0::/b\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "300000"},
        {"/sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", "100000"},
        {"/sys/fs/cgroup/b/cpu.max", "800000 100000"}},
       3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFakeFiles Files{C.Files, {}};
    // The quotas start out empty, so whatever lowers the count below 64 was put there by the
    // reader in the next step.
    TLinuxProcessorFacts Facts{.Affinity = 64, .Online = 64};
    // std::ref hands over this very object, so that the paths asked for are in Files.Asked
    // afterwards. The reader fills Facts, which is why it has to run before the count.
    EXPECT_NO_THROW(ReadCgroupQuotas(std::ref(Files), Facts));
    EXPECT_EQ(C.Expected, CountProcessors(Facts).Count);
    // This looks at each path the reader asked for, not at the result: a wrong path that finds no
    // file would leave the count right and go unseen.
    for (const std::string& Path : Files.Asked) {
      // The slash that ends the prefix matters: without it "/sys/fs/cgrouprel4q/cpu.max" would
      // pass as lying in the tree. The "/../" and "/./" tests are needed since a path can begin
      // with the prefix and still lead elsewhere.
      const bool InTree =
          Path == Self || (Path.starts_with("/sys/fs/cgroup/") && Path.find("/../") == std::string::npos &&
                           Path.find("/./") == std::string::npos);
      // The path is cut to 80 characters, as the deep cases make paths of thousands.
      EXPECT_TRUE(InTree) << "asked for " << Path.substr(0, 80);
    }
  }
}

// The count has to come from asking again with a larger buffer until the call accepts it. The
// sizes lie on both sides of 1024, the number of bits in glibc's fixed cpu_set_t, which a reader
// with that one buffer could not pass.
TEST(CountProcessors, LinuxReadsAnAffinityMaskOfAnySize) {
  // A system whose mask has Processors bits, every other one set, refusing a
  // buffer too small for them as sched_getaffinity does.
  for (const unsigned Processors : {8u, 1024u, 1025u, 2000u, 70000u}) {
    SCOPED_TRACE(std::to_string(Processors) + " processors");
    int Calls = 0;
    const unsigned Count = AffinityCount([&](std::size_t Bytes, void* Mask) {
      ++Calls;
      // The limit is in bits: 128 bytes hold 1024 processors, so they are enough for 1024 and
      // refused for 1025.
      if (Bytes * 8 < Processors) return -1;
      auto* Bytes8 = static_cast<unsigned char*>(Mask);
      // The whole buffer is cleared, not just the part the mask needs, so stale bits in a larger
      // buffer cannot add to the count.
      std::memset(Bytes8, 0, Bytes);
      // Processor 10, for example, sets bit 2 of byte 1.
      for (unsigned Cpu = 0; Cpu < Processors; Cpu += 2) Bytes8[Cpu / 8] |= static_cast<unsigned char>(1u << (Cpu % 8));
      return 0;
    });
    // Half, rounded up, because processor 0 is among those set: of 1025 processors the even
    // numbers 0 to 1024 are 513.
    EXPECT_EQ((Processors + 1) / 2, Count);
    // This bounds the growth of the buffer. 70000 processors need 8750 bytes; doubling even from 8
    // bytes gets to 16384 on the twelfth call, while growing by small fixed steps would take far
    // more.
    EXPECT_LE(Calls, 12);
  }
  // The attempts must come to an end even if the call refuses each size. The 0 that results is the
  // value which the Linux count treats as an unreadable affinity, falling back on the online
  // processors.
  EXPECT_EQ(0u, AffinityCount([](std::size_t, void*) { return -1; })) << "a mask never read counts nothing";
}

// The cases fix an order of choice. A 32-bit process takes its affinity and nothing else. A 64-bit
// one takes its default CPU sets if it has them; otherwise every group, unless its affinity is
// smaller than its primary group, which means that it was narrowed and stays there. Thus 40 of a
// group of 64 gives 40, but 48 of a primary group of 48 beside one of 16 gives 64.
TEST(CountProcessors, WindowsTakesEveryGroupAndAssignsWorkersWhereThreadsStayInOne) {
  struct TCase {
    const char* Name;
    TWindowsProcessorFacts Facts;
    unsigned Expected;
    // Where several groups are counted, the index is the group's number, so a group without CPU
    // sets keeps its place as a 0, as in {0, 8}. Where only the affinity counts there is a single
    // entry, even if the primary group is number 1.
    std::vector<unsigned> PerGroup;
    // True where some of the counted processors lie outside the primary group and threads do not
    // span groups by themselves. CPU sets of {0, 8} therefore need it with primary group 0, but
    // not with primary group 1.
    bool Assign;
  };
  const TCase Cases[] = {
      {"one group of 8", {.SixtyFourBit = true, .AffinityCount = 8, .ActivePerGroup = {8}}, 8, {8}, false},
      // Before Windows 7 there are no group functions, so the facts name no group.
      {"no group functions", {.SixtyFourBit = true, .AffinityCount = 6, .PrimaryGroup = 0}, 6, {6}, false},
      {"two groups of 64, threads kept in one",
       {.SixtyFourBit = true, .AffinityCount = 64, .ActivePerGroup = {64, 64}},
       128,
       {64, 64},
       true},
      {"two groups of 64, threads span groups",
       {.SixtyFourBit = true, .AffinityCount = 64, .ActivePerGroup = {64, 64}, .ThreadsSpanGroups = true},
       128,
       {64, 64},
       false},
      {"groups of 64, 64 and 16",
       {.SixtyFourBit = true, .AffinityCount = 64, .PrimaryGroup = 1, .ActivePerGroup = {64, 64, 16}},
       144,
       {64, 64, 16},
       true},
      {"an affinity the user narrowed keeps the process in its group",
       {.SixtyFourBit = true, .AffinityCount = 6, .ActivePerGroup = {64, 64}},
       6,
       {6},
       false},
      {"default CPU sets in both groups",
       {.SixtyFourBit = true, .AffinityCount = 64, .ActivePerGroup = {64, 64}, .CpuSetsPerGroup = {4, 2}},
       6,
       {4, 2},
       true},
      {"default CPU sets in the second group only",
       {.SixtyFourBit = true, .AffinityCount = 64, .ActivePerGroup = {64, 64}, .CpuSetsPerGroup = {0, 8}},
       8,
       {0, 8},
       true},
      {"default CPU sets in the primary group only",
       {.SixtyFourBit = true,
        .AffinityCount = 64,
        .PrimaryGroup = 1,
        .ActivePerGroup = {64, 64},
        .CpuSetsPerGroup = {0, 8}},
       8,
       {0, 8},
       false},
      {"the 32-bit view of a big machine",
       {.SixtyFourBit = false, .AffinityCount = 32, .ActivePerGroup = {64, 64}},
       32,
       {32},
       false},
      {"the 32-bit view of a small one", {.SixtyFourBit = false, .AffinityCount = 4}, 4, {4}, false},
      // Whether the process is 32-bit decides, not how many processors it sees:
      // the same counts in a 64-bit process take every group, or its CPU sets.
      {"32-bit, an affinity of 16 on two groups of 16",
       {.SixtyFourBit = false, .AffinityCount = 16, .ActivePerGroup = {16, 16}},
       16,
       {16},
       false},
      {"64-bit, an affinity of 16 on two groups of 16",
       {.SixtyFourBit = true, .AffinityCount = 16, .ActivePerGroup = {16, 16}},
       32,
       {16, 16},
       true},
      {"32-bit, an affinity of 31 on two groups of 31",
       {.SixtyFourBit = false, .AffinityCount = 31, .PrimaryGroup = 1, .ActivePerGroup = {31, 31}},
       31,
       {31},
       false},
      {"64-bit, an affinity of 31 on two groups of 31",
       {.SixtyFourBit = true, .AffinityCount = 31, .PrimaryGroup = 1, .ActivePerGroup = {31, 31}},
       62,
       {31, 31},
       true},
      {"32-bit, 32 on two groups of 32",
       {.SixtyFourBit = false, .AffinityCount = 32, .ActivePerGroup = {32, 32}},
       32,
       {32},
       false},
      {"64-bit, 32 on two groups of 32",
       {.SixtyFourBit = true, .AffinityCount = 32, .ActivePerGroup = {32, 32}},
       64,
       {32, 32},
       true},
      {"32-bit, default CPU sets are not its to see",
       {.SixtyFourBit = false, .AffinityCount = 32, .ActivePerGroup = {64, 64}, .CpuSetsPerGroup = {4, 2}},
       32,
       {32},
       false},
      {"32-bit, threads that span groups change nothing",
       {.SixtyFourBit = false,
        .AffinityCount = 20,
        .PrimaryGroup = 1,
        .ActivePerGroup = {40, 40},
        .ThreadsSpanGroups = true},
       20,
       {20},
       false},
      {"32-bit, default CPU sets in one group",
       {.SixtyFourBit = false, .AffinityCount = 8, .ActivePerGroup = {8}, .CpuSetsPerGroup = {4}},
       8,
       {8},
       false},
      {"64-bit, default CPU sets in one group",
       {.SixtyFourBit = true, .AffinityCount = 8, .ActivePerGroup = {8}, .CpuSetsPerGroup = {4}},
       4,
       {4},
       false},
      // A 64-bit process sees more than 32 in one group: nothing caps it there.
      {"64-bit, one group of 33", {.SixtyFourBit = true, .AffinityCount = 33, .ActivePerGroup = {33}}, 33, {33}, false},
      {"64-bit, one group of 48", {.SixtyFourBit = true, .AffinityCount = 48, .ActivePerGroup = {48}}, 48, {48}, false},
      {"64-bit, one group of 64", {.SixtyFourBit = true, .AffinityCount = 64, .ActivePerGroup = {64}}, 64, {64}, false},
      {"64-bit, an affinity of 40 of a group of 64",
       {.SixtyFourBit = true, .AffinityCount = 40, .ActivePerGroup = {64, 64}},
       40,
       {40},
       false},
      {"64-bit, groups of 48 and 16",
       {.SixtyFourBit = true, .AffinityCount = 48, .ActivePerGroup = {48, 16}},
       64,
       {48, 16},
       true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TProcessorCount Count = CountProcessors(C.Facts);
    EXPECT_EQ(C.Expected, Count.Count) << Count.Source;
    EXPECT_EQ(C.PerGroup, Count.PerGroup);
    EXPECT_EQ(C.Assign, Count.AssignGroups);
  }
}

// The result has one entry per worker, holding the number of its group. Only the totals for each
// group are checked here, not the order in which the groups take turns.
TEST(CountProcessors, WorkersGoToTheGroupsInProportion) {
  const std::vector<unsigned> Groups = GroupOfEachWorker({64, 64, 16});
  // An assertion, because the counts that follow mean little if the number of workers is wrong: 64
  // + 64 + 16 = 144.
  ASSERT_EQ(144u, Groups.size());
  EXPECT_EQ(64, std::count(Groups.begin(), Groups.end(), 0u));
  EXPECT_EQ(64, std::count(Groups.begin(), Groups.end(), 1u));
  EXPECT_EQ(16, std::count(Groups.begin(), Groups.end(), 2u));
  EXPECT_EQ((std::vector<unsigned>{1, 1}), GroupOfEachWorker({0, 2})) << "a group of no processors gets no worker";
  // The group the calling thread is in already: it may always join it.
  JoinProcessorGroup(0);
}

// The processor-group calls of a machine of the given groups, as Windows gives
// them; each SetThreadGroup is noted, with its mask.
struct TFakeGroups {
  // Processors per group, the index being the group's number. A group past the end is reported as
  // having 0, not as an error.
  std::vector<unsigned> Active;
  // Reported as the calling thread's group. Joining another group does not change it; the fake
  // only notes the call.
  unsigned Primary = 0;
  unsigned MaskBits = 64;
  std::vector<std::pair<unsigned, std::uint64_t>> Joined{};
  // The calls point back to this object, so it must outlive them, and copies of the returned
  // struct still write to the same Joined.
  TProcessorGroupCalls Calls() {
    return {.GroupCount = [this] { return static_cast<unsigned>(Active.size()); },
            .ActiveCount = [this](unsigned Group) { return Group < Active.size() ? Active[Group] : 0u; },
            .ThreadGroup = [this]() -> std::optional<unsigned> { return Primary; },
            .SetThreadGroup =
                [this](unsigned Group, std::uint64_t Mask) {
                  Joined.emplace_back(Group, Mask);
                  return true;
                },
            .MaskBits = MaskBits};
  }
};

// A worker joins its group on every processor of it, up to a full group, whose
// mask is every bit (a shift by the mask's width would give none, or one).
TEST(CountProcessors, WindowsWorkersJoinEveryProcessorOfTheirGroup) {
  struct TCase {
    const char* Name;
    // MaskBits is the width of the machine's affinity mask, which is also the most processors a
    // group can hold there.
    unsigned MaskBits, Active;
    std::optional<std::uint64_t> Mask;  // none: no call
  };
  // The expected mask has its lowest Active bits set: 48 processors give bits 0 to 47. With 32-bit
  // masks the value still travels in 64 bits, so the upper half has to be 0 even for a full group.
  const TCase Cases[] = {
      {"one processor", 64, 1, 1},
      {"48 processors", 64, 48, (std::uint64_t{1} << 48) - 1},
      {"63 processors", 64, 63, ~std::uint64_t{0} >> 1},
      {"a full group of 64", 64, 64, ~std::uint64_t{0}},
      {"a 32-bit mask: 31 processors", 32, 31, 0x7fffffffu},
      {"a 32-bit mask: a full group of 32", 32, 32, 0xffffffffu},
      {"a group with no active processor", 64, 0, std::nullopt},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The group under test is number 1. Group 0 has 4 processors, whose mask would be 0xf, so
    // taking the count from the wrong group shows up in the mask.
    TFakeGroups Machine{.Active = {4, C.Active}, .MaskBits = C.MaskBits};
    JoinProcessorGroupWith(Machine.Calls(), 1);
    if (C.Mask) {
      // An assertion, since the next lines read the first entry, which would not exist if no call
      // had been made.
      ASSERT_EQ(1u, Machine.Joined.size());
      EXPECT_EQ(1u, Machine.Joined[0].first);
      EXPECT_EQ(*C.Mask, Machine.Joined[0].second) << std::hex << Machine.Joined[0].second;
    } else {
      // A group without processors would give an empty mask, so the worker must stay where it is
      // and no call is made.
      EXPECT_TRUE(Machine.Joined.empty());
    }
  }
}

// A machine of 4 groups of 64 and one of 16, as a 64-bit process on Windows 10
// sees it: every processor counts, and the workers spread over every group, each
// on all of its group's processors.
TEST(CountProcessors, WindowsSpreadsTheWorkersOverAFarBiggerMachine) {
  // The primary group is neither the first nor the last, so a reader that assumes group 0 is found
  // out.
  TFakeGroups Machine{.Active = {64, 64, 64, 64, 16}, .Primary = 2};
  // The affinity equals the 64 processors of primary group 2, so the process does not count as
  // narrowed and all groups are taken.
  TWindowsProcessorFacts Facts{.SixtyFourBit = true, .AffinityCount = 64};
  // This has to come before the count: with no groups in the facts only the affinity would be
  // left, and the result would be 64.
  ReadProcessorGroups(Machine.Calls(), Facts);
  EXPECT_EQ(Machine.Active, Facts.ActivePerGroup);
  EXPECT_EQ(2u, Facts.PrimaryGroup);
  const TProcessorCount Count = CountProcessors(Facts);
  // 4 × 64 + 16 = 272. The assertions stop the test here, since the workers below are spread by
  // these very numbers.
  ASSERT_EQ(272u, Count.Count) << Count.Source;
  ASSERT_TRUE(Count.AssignGroups);
  // This runs the whole chain for each worker: the count per group gives the worker its group, and
  // the group gives it its mask.
  for (const unsigned Group : GroupOfEachWorker(Count.PerGroup)) JoinProcessorGroupWith(Machine.Calls(), Group);
  std::map<unsigned, int> Workers;
  for (const auto& [Group, Mask] : Machine.Joined) {
    ++Workers[Group];
    // Groups 0 to 3 are full, so all 64 bits are set; group 4 has 16 processors and the mask
    // 0xffff.
    EXPECT_EQ(Group < 4 ? ~std::uint64_t{0} : (std::uint64_t{1} << 16) - 1, Mask) << "group " << Group;
  }
  // Comparing the whole map also shows that no group outside the five was joined.
  EXPECT_EQ((std::map<unsigned, int>{{0, 64}, {1, 64}, {2, 64}, {3, 64}, {4, 16}}), Workers);
}

// Before Windows 7 the group calls are missing, each or all: the groups are
// then unknown, the count is the affinity's, and no missing call is made.
TEST(CountProcessors, WindowsWithoutAGroupCallKnowsNoGroup) {
  using TMissing = void (*)(TProcessorGroupCalls&);
  // Each function pointer takes away the member that stands for the Windows function named beside
  // it; the last one clears the whole struct.
  const std::pair<const char*, TMissing> Cases[] = {
      {"GetActiveProcessorGroupCount", [](TProcessorGroupCalls& C) { C.GroupCount = nullptr; }},
      {"GetActiveProcessorCount", [](TProcessorGroupCalls& C) { C.ActiveCount = nullptr; }},
      {"GetThreadGroupAffinity", [](TProcessorGroupCalls& C) { C.ThreadGroup = nullptr; }},
      {"SetThreadGroupAffinity", [](TProcessorGroupCalls& C) { C.SetThreadGroup = nullptr; }},
      {"every one", [](TProcessorGroupCalls& C) { C = TProcessorGroupCalls{}; }},
  };
  for (const auto& [Name, Remove] : Cases) {
    SCOPED_TRACE(std::string("without ") + Name);
    TFakeGroups Machine{.Active = {64, 64}, .Primary = 1};
    TProcessorGroupCalls Calls = Machine.Calls();
    // Only this copy of the calls loses a member. Machine keeps its groups, which the checks below
    // use for what they expect.
    Remove(Calls);
    TWindowsProcessorFacts Facts{.SixtyFourBit = true, .AffinityCount = 64};
    ASSERT_NO_THROW(ReadProcessorGroups(Calls, Facts));
    // Reading the groups needs these three calls together. SetThreadGroup is not among them, so
    // without it the groups are still known and 128 processors counted.
    const bool CanRead = Calls.GroupCount && Calls.ActiveCount && Calls.ThreadGroup;
    EXPECT_EQ(CanRead ? Machine.Active : std::vector<unsigned>{}, Facts.ActivePerGroup);
    EXPECT_EQ(CanRead ? 128u : 64u, CountProcessors(Facts).Count);
    ASSERT_NO_THROW(JoinProcessorGroupWith(Calls, 1));
    // Joining needs only two calls: ActiveCount to build the mask and SetThreadGroup to apply it.
    // With GroupCount or ThreadGroup missing the join still takes place.
    EXPECT_EQ(Calls.ActiveCount && Calls.SetThreadGroup ? 1u : 0u, Machine.Joined.size());
  }
}

// GetSystemCpuSetInformation's entries, 32 bytes each as Windows gives them:
// size, type, id, group.
struct TCpuSetEntry {
  // Size is only the value written into the entry: a case can set it to 0 while the entry still
  // takes up 32 bytes.
  std::uint32_t Size = 32, Type = 0, Id = 0;
  std::uint16_t Group = 0;
};
// The fields are copied one by one to offsets 0, 4, 8 and 12 of a 32-byte entry. Copying the
// struct as it stands would not do, as it is shorter than that; the bytes after the group stay 0.
std::vector<unsigned char> CpuSetInformation(const std::vector<TCpuSetEntry>& Entries) {
  std::vector<unsigned char> Bytes;
  for (const TCpuSetEntry& E : Entries) {
    std::vector<unsigned char> Entry(32, 0);
    std::memcpy(&Entry[0], &E.Size, 4);
    std::memcpy(&Entry[4], &E.Type, 4);
    std::memcpy(&Entry[8], &E.Id, 4);
    std::memcpy(&Entry[12], &E.Group, 2);
    Bytes.insert(Bytes.end(), Entry.begin(), Entry.end());
  }
  return Bytes;
}

// The default CPU sets are counted in the groups they lie in, whatever else the
// system's information holds.
TEST(CountProcessors, WindowsCountsTheDefaultCpuSetsPerGroup) {
  // 4 groups of 64 sets, ids from 256 on as Windows numbers them.
  std::vector<TCpuSetEntry> Machine;
  // The id is 256 + 64 × group + I, so group 1 starts at 320 and group 3 at 448.
  for (std::uint16_t Group = 0; Group < 4; ++Group)
    for (std::uint32_t I = 0; I < 64; ++I) Machine.push_back({.Id = 256 + Group * 64u + I, .Group = Group});
  // All 64 sets of group 1, ids 320 to 383, and the first 10 of group 3, ids 448 to 457; hence the
  // expected {0, 64, 0, 10}.
  std::vector<std::uint32_t> InGroups1And3;
  for (std::uint32_t I = 0; I < 64; ++I) InGroups1And3.push_back(256 + 64 + I);
  for (std::uint32_t I = 0; I < 10; ++I) InGroups1And3.push_back(256 + 192 + I);
  struct TCase {
    const char* Name;
    std::vector<unsigned char> Information;
    std::vector<std::uint32_t> Ids;
    // The length of the result. An entry whose group is not below it is left out, such as group 2
    // or 900 when there are 2 groups, instead of being written past the end.
    std::size_t Groups;
    std::vector<unsigned> Expected;
  };
  // Entries are walked by their own Size. One of 0 would leave the walk in place for ever, so it
  // ends there, and id 9 behind it is not counted although it is asked for. An entry of another
  // type is passed over even if its id is among those wanted.
  const TCase Cases[] = {
      {"a full group and part of another", CpuSetInformation(Machine), InGroups1And3, 4, {0, 64, 0, 10}},
      {"no default sets", CpuSetInformation(Machine), {}, 4, {0, 0, 0, 0}},
      {"an entry of another type", CpuSetInformation({{.Type = 1, .Id = 7}, {.Id = 8}}), {7, 8}, 1, {1}},
      {"groups beyond the groups",
       CpuSetInformation({{.Id = 7, .Group = 2}, {.Id = 8, .Group = 1}, {.Id = 9, .Group = 900}}),
       {7, 8, 9},
       2,
       {0, 1}},
      {"an entry of no size ends them",
       CpuSetInformation({{.Id = 7}, {.Size = 0, .Id = 8}, {.Id = 9}}),
       {7, 8, 9},
       1,
       {1}},
      {"an entry cut short",
       [&] {
         std::vector<unsigned char> Bytes = CpuSetInformation({{.Id = 7}, {.Id = 8}});
         // This leaves 13 bytes of the second entry: its size, type and id are whole, but only one
         // of the two bytes of its group is there. A walk that checked just for the id would read
         // past the end.
         Bytes.resize(32 + 13);
         return Bytes;
       }(),
       {7, 8},
       1,
       {1}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Expected, CpuSetsPerGroup(C.Information, C.Ids, C.Groups));
  }
}

// A read that a signal interrupts is made again; any other failure ends it.
TEST(CountProcessors, ASystemFileReadIsMadeAgainAfterAnInterruption) {
  struct TCase {
    const char* Name;
    std::vector<int> Failures;  // the errno of each read before the one that succeeds
    long Expected;
    // Counts the failed reads and the one that ends the matter. EAGAIN stops after 1, so a FIFO
    // that has no data yet is not asked over and over.
    int Reads;
  };
  const TCase Cases[] = {
      {"no interruption", {}, 5, 1},
      {"one interruption", {EINTR}, 5, 2},
      {"three in a row", {EINTR, EINTR, EINTR}, 5, 4},
      {"no data yet (a FIFO's writer)", {EAGAIN}, -1, 1},
      {"an error", {EIO}, -1, 1},
      {"an error after an interruption", {EINTR, EIO}, -1, 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    int Reads = 0;
    // errno is set just before the return, as read does it, because the caller tells an
    // interruption from another failure by errno alone.
    const TRawRead Raw = [&](int, char*, std::size_t) -> long {
      const auto At = static_cast<std::size_t>(Reads++);
      if (At < C.Failures.size()) {
        errno = C.Failures[At];
        return -1;
      }
      return 5;
    };
    // The raw read writes nothing here, and it ignores the handle 3; only its return value, 5 or
    // -1, is under test.
    char Buffer[8];
    EXPECT_EQ(C.Expected, ReadRetried(Raw, 3, Buffer, sizeof Buffer));
    EXPECT_EQ(C.Reads, Reads);
  }
}

// This asks the real system, whose affinity, quotas and groups differ from one machine to the
// next, so only what must hold on each can be checked: at least one processor, and a source that
// is named.
TEST(CountProcessors, ThisMachineHasAtLeastOne) {
  const TProcessorCount Count = CountProcessors();
  EXPECT_GE(Count.Count, 1u);
  EXPECT_FALSE(Count.Source.empty());
}

}  // namespace
