// How many workers the default pool takes on a given machine, from the system's
// answers given as data: machines far bigger than this one, containers with a
// CPU quota, processor groups.
#include "platform/rtl/processors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

TEST(CountProcessors, LinuxTakesTheAffinityThenTheTightestQuota) {
  struct TCase {
    const char* Name;
    TLinuxProcessorFacts Facts;
    unsigned Expected;
  };
  const TCase Cases[] = {
      {"one processor", {1, 1, {}, {}}, 1},
      {"15 processors", {15, 15, {}, {}}, 15},
      {"64 processors", {64, 64, {}, {}}, 64},
      {"2000 processors", {2000, 2000, {}, {}}, 2000},
      {"an affinity of 4 of 64", {4, 64, {}, {}}, 4},
      {"an unreadable affinity: every online processor", {0, 48, {}, {}}, 48},
      {"v2 without a quota", {64, 64, {"max 100000\n"}, {}}, 64},
      {"v2, two processors' worth", {64, 64, {"200000 100000\n"}, {}}, 2},
      {"v2, one and a half, rounded up", {64, 64, {"150000 100000\n"}, {}}, 2},
      {"v2, a tenth of one: still one", {64, 64, {"10000 100000\n"}, {}}, 1},
      {"v2, a quota above the affinity", {4, 64, {"800000 100000\n"}, {}}, 4},
      {"v2, the tightest level counts", {64, 64, {"max 100000\n", "300000 100000\n", "600000 100000\n"}, {}}, 3},
      {"v2, a malformed file is none", {8, 8, {"lots\n", ""}, {}}, 8},
      {"v1 without a quota", {64, 64, {}, {{"-1\n", "100000\n"}}}, 64},
      {"v1, two processors' worth", {64, 64, {}, {{"200000\n", "100000\n"}}}, 2},
      {"v1, one and a half, rounded up", {64, 64, {}, {{"150000\n", "100000\n"}}}, 2},
      {"v1, a quota above the affinity", {4, 64, {}, {{"800000\n", "100000\n"}}}, 4},
      {"v1 and v2 both: the tighter", {64, 64, {"500000 100000"}, {{"300000", "100000"}}}, 3},
      {"no cgroup files at all", {12, 16, {}, {}}, 12},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TProcessorCount Count = CountProcessors(C.Facts);
    EXPECT_EQ(C.Expected, Count.Count) << Count.Source;
    EXPECT_EQ(std::vector<unsigned>{C.Expected}, Count.PerGroup);
    EXPECT_FALSE(Count.AssignGroups);
    EXPECT_FALSE(Count.Source.empty());
  }
}

TEST(CountProcessors, LinuxReadsAnAffinityMaskOfAnySize) {
  // A system whose mask has Processors bits, every other one set, refusing a
  // buffer too small for them as sched_getaffinity does.
  for (const unsigned Processors : {8u, 1024u, 1025u, 2000u, 70000u}) {
    SCOPED_TRACE(std::to_string(Processors) + " processors");
    int Calls = 0;
    const unsigned Count = AffinityCount([&](std::size_t Bytes, void* Mask) {
      ++Calls;
      if (Bytes * 8 < Processors) return -1;
      auto* Bytes8 = static_cast<unsigned char*>(Mask);
      std::memset(Bytes8, 0, Bytes);
      for (unsigned Cpu = 0; Cpu < Processors; Cpu += 2) Bytes8[Cpu / 8] |= static_cast<unsigned char>(1u << (Cpu % 8));
      return 0;
    });
    EXPECT_EQ((Processors + 1) / 2, Count);
    EXPECT_LE(Calls, 12);
  }
  EXPECT_EQ(0u, AffinityCount([](std::size_t, void*) { return -1; })) << "a mask never read counts nothing";
}

TEST(CountProcessors, WindowsTakesEveryGroupAndAssignsWorkersWhereThreadsStayInOne) {
  struct TCase {
    const char* Name;
    TWindowsProcessorFacts Facts;
    unsigned Expected;
    std::vector<unsigned> PerGroup;
    bool Assign;
  };
  const TCase Cases[] = {
      {"one group of 8", {true, 8, 0, {8}, {}, false}, 8, {8}, false},
      {"two groups of 64, threads kept in one", {true, 64, 0, {64, 64}, {}, false}, 128, {64, 64}, true},
      {"two groups of 64, threads span groups", {true, 64, 0, {64, 64}, {}, true}, 128, {64, 64}, false},
      {"groups of 64, 64 and 16", {true, 64, 1, {64, 64, 16}, {}, false}, 144, {64, 64, 16}, true},
      {"an affinity the user narrowed keeps the process in its group", {true, 6, 0, {64, 64}, {}, false}, 6, {6}, false},
      {"default CPU sets in both groups", {true, 64, 0, {64, 64}, {4, 2}, false}, 6, {4, 2}, true},
      {"default CPU sets in the second group only", {true, 64, 0, {64, 64}, {0, 8}, false}, 8, {0, 8}, true},
      {"default CPU sets in the primary group only", {true, 64, 1, {64, 64}, {0, 8}, false}, 8, {0, 8}, false},
      {"the 32-bit view of a big machine", {false, 32, 0, {64, 64}, {}, false}, 32, {32}, false},
      {"the 32-bit view of a small one", {false, 4, 0, {}, {}, false}, 4, {4}, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TProcessorCount Count = CountProcessors(C.Facts);
    EXPECT_EQ(C.Expected, Count.Count) << Count.Source;
    EXPECT_EQ(C.PerGroup, Count.PerGroup);
    EXPECT_EQ(C.Assign, Count.AssignGroups);
  }
}

TEST(CountProcessors, WorkersGoToTheGroupsInProportion) {
  const std::vector<unsigned> Groups = GroupOfEachWorker({64, 64, 16});
  ASSERT_EQ(144u, Groups.size());
  EXPECT_EQ(64, std::count(Groups.begin(), Groups.end(), 0u));
  EXPECT_EQ(64, std::count(Groups.begin(), Groups.end(), 1u));
  EXPECT_EQ(16, std::count(Groups.begin(), Groups.end(), 2u));
  EXPECT_EQ((std::vector<unsigned>{1, 1}), GroupOfEachWorker({0, 2})) << "a group of no processors gets no worker";
  // The group the calling thread is in already: it may always join it.
  JoinProcessorGroup(0);
}

TEST(CountProcessors, ThisMachineHasAtLeastOne) {
  const TProcessorCount Count = CountProcessors();
  EXPECT_GE(Count.Count, 1u);
  EXPECT_FALSE(Count.Source.empty());
}

}  // namespace
