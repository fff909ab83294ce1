#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// How many processors this process may actually use, and where the count came
// from: what the default thread pool takes one worker for.
struct TProcessorCount {
  unsigned Count = 1;  // at least 1
  // Windows: the processors each processor group gives, by group number (their
  // sum is Count); one entry elsewhere.
  std::vector<unsigned> PerGroup{1};
  // Windows: the system keeps a process's threads in one group unless told,
  // so each worker is assigned to a group, as many to each as PerGroup says.
  bool AssignGroups = false;
  // For the benchmark's report: "affinity 15 of 16", "quota 4 (cgroup v2)"...
  std::string Source;
};

// The count for this process, from the system's answers (below, as data).
TProcessorCount CountProcessors();

// The group of each worker, in proportion to the groups' sizes: PerGroup[G]
// workers in group G, for each G in turn.
std::vector<unsigned> GroupOfEachWorker(const std::vector<unsigned>& PerGroup);
// Moves the calling thread to processor group Group, onto all its active
// processors (Windows); nothing where there are no groups.
void JoinProcessorGroup(unsigned Group);

// What Linux says of the process. Files are given as their contents; a file
// that is missing or unreadable is not given.
struct TLinuxProcessorFacts {
  unsigned Affinity = 0;  // processors in the affinity mask; 0 when it could not be read
  unsigned Online = 1;    // processors online
  // cgroup v2: cpu.max of the process's cgroup and of each one above it
  // ("max 100000", or "QUOTA PERIOD" in microseconds).
  std::vector<std::string> CpuMax{};
  // cgroup v1: cpu.cfs_quota_us and cpu.cfs_period_us of the process's cgroup
  // and of each one above it, in pairs (a quota of -1 is none).
  std::vector<std::pair<std::string, std::string>> CfsQuotaPeriod{};
};
// The affinity mask's processors, then the tightest CPU quota of the cgroups,
// rounded up to whole processors, never below 1 nor above the affinity count.
// A quota that is malformed or beyond any processor count is no limit.
TProcessorCount CountProcessors(const TLinuxProcessorFacts& Facts);

// The contents of the file at Path; none where it is missing or cannot be read.
using TReadFile = std::function<std::optional<std::string>(const std::string& Path)>;

// The system calls a system file is read with, open's, fstat's, read's and
// close's shape; the tests and the fuzz target stand in for the system here.
struct TFileCalls {
  // Opens Path for reading without waiting (a FIFO with no writer does not
  // hold it up); a handle, or -1 where it cannot.
  std::function<int(const std::string& Path)> Open;
  // Whether the open file is a regular file (not a FIFO, socket, device or folder).
  std::function<bool(int File)> IsRegular;
  // Reads up to Size bytes into Buffer, as read does after an interruption
  // (EINTR): their number, 0 at the end, -1 on an error.
  std::function<long(int File, char* Buffer, std::size_t Size)> Read;
  std::function<void(int File)> Close;
};
// read's shape as the system gives it: the bytes read, 0 at the end, or -1 with
// errno set (EINTR where a signal interrupted it before any byte came).
using TRawRead = std::function<long(int File, char* Buffer, std::size_t Size)>;
// Read(File, Buffer, Size) again after each interruption, as TFileCalls::Read.
long ReadRetried(const TRawRead& Read, int File, char* Buffer, std::size_t Size);
// The system's calls (POSIX; processors_posix.cpp), reading with Read.
TFileCalls SystemFileCalls(TRawRead Read);
// The files read for the count are a line or a few; one that goes on past this
// (a device bound over it, say) is no cgroup's.
constexpr std::size_t LongestSystemFile = std::size_t{1} << 20;
// The contents of the regular file at Path, at most LongestSystemFile bytes;
// none where it cannot be opened or read, is no regular file, or is longer.
// Every file it opens it closes.
std::optional<std::string> ReadSystemFile(const TFileCalls& Calls, const std::string& Path);
// The cgroup files of the facts: for each cgroup that /proc/self/cgroup names
// (the v2 one and v1's cpu controller's), the quota files of it and of each
// cgroup above it under /sys/fs/cgroup, all read with ReadFile. Raises nothing
// for any content: a line that is malformed, or names a path that is not
// absolute, climbs with "." or "..", or is longer than a path can be, adds nothing.
void ReadCgroupQuotas(const TReadFile& ReadFile, TLinuxProcessorFacts& Facts);

// The processors in the affinity mask of any size: asks GetAffinity(Bytes, Mask)
// (sched_getaffinity's shape: 0, or -1 when Bytes are too few) with a mask that
// grows until it holds them all; 0 when it never could.
unsigned AffinityCount(const std::function<int(std::size_t Bytes, void* Mask)>& GetAffinity);

// What Windows says of the process.
struct TWindowsProcessorFacts {
  bool SixtyFourBit = true;    // a 32-bit process (under WOW64) sees one group of at most 32
  unsigned AffinityCount = 1;  // processors in the process's affinity mask, in its primary group
  unsigned PrimaryGroup = 0;
  std::vector<unsigned> ActivePerGroup{};   // active processors of every group
  std::vector<unsigned> CpuSetsPerGroup{};  // of the process's default CPU sets, per group; empty: none set
  bool ThreadsSpanGroups = false;           // the system runs a process's threads on every group
};
// Windows 7's processor-group calls, looked up at run time: each one is empty
// where the system has none (Vista), and the groups are then unknown.
struct TProcessorGroupCalls {
  std::function<unsigned()> GroupCount;                 // GetActiveProcessorGroupCount
  std::function<unsigned(unsigned Group)> ActiveCount;  // GetActiveProcessorCount
  // GetThreadGroupAffinity: the calling thread's group; none where it fails.
  std::function<std::optional<unsigned>()> ThreadGroup;
  // SetThreadGroupAffinity on the calling thread: Mask of the processors of Group.
  std::function<bool(unsigned Group, std::uint64_t Mask)> SetThreadGroup;
  unsigned MaskBits = 64;  // the bits of a group's affinity mask (KAFFINITY)
};
// The active processors of every group and the primary group, into Facts; none
// unless the three lookups all succeeded.
void ReadProcessorGroups(const TProcessorGroupCalls& Calls, TWindowsProcessorFacts& Facts);
// JoinProcessorGroup through Calls: every active processor of Group, which may
// fill the whole mask; nothing without the two calls it needs or without such a group.
void JoinProcessorGroupWith(const TProcessorGroupCalls& Calls, unsigned Group);

// The processors of the CPU sets Ids per group, for Groups groups, from
// GetSystemCpuSetInformation's entries: each begins with its size, its type
// (0: a CPU set), the set's id and its group. An entry of no size, or one
// whose first 14 bytes the information does not hold, ends them; a group beyond
// Groups counts nowhere.
std::vector<unsigned> CpuSetsPerGroup(const std::vector<unsigned char>& Information,
                                      const std::vector<std::uint32_t>& Ids, std::size_t Groups);

// The 32-bit view: the affinity mask. 64-bit: the default CPU sets if there are
// any; else an affinity narrower than the primary group (a user's restriction);
// else every active processor of every group.
TProcessorCount CountProcessors(const TWindowsProcessorFacts& Facts);
