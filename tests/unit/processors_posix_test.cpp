// The count from the real files: each case runs in a child process with a
// private mount namespace, in which a tmpfs stands for /sys/fs (so the cgroup
// tree, and what lies beside it, is the case's own) and a file of the case's
// is bound over /proc/self/cgroup. Skipped where the system refuses the
// namespace or the mounts.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/processors.h"

namespace {

constexpr int RefusedStatus = 77;

bool WriteFile(const std::string& Path, const std::string& Text) {
  const int File = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (File < 0) return false;
  const bool Written = write(File, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
  return close(File) == 0 && Written;
}

// Lets the process map at most 256 MiB more of private memory than it has now
// (the sanitizers' shadow counts too), so that a reader that runs away fails soon.
void BoundMemory() {
  std::ifstream Status("/proc/self/status");
  for (std::string Field; Status >> Field;)
    if (Field == "VmData:") {
      unsigned long long KiB = 0;
      if (!(Status >> KiB)) return;
      const rlim_t Bytes = static_cast<rlim_t>(KiB) * 1024 + (rlim_t{256} << 20);
      const rlimit Limit{Bytes, Bytes};
      setrlimit(RLIMIT_DATA, &Limit);
      return;
    }
}

// Folder and each one above it that is missing.
void MakeFolders(const std::string& Folder) {
  for (std::size_t At = 0; (At = Folder.find('/', At + 1)) != std::string::npos;)
    mkdir(Folder.substr(0, At).c_str(), 0755);
  mkdir(Folder.c_str(), 0755);
}

// In the child: a private mount namespace (a user namespace too where the
// process is not privileged), an empty tmpfs on /sys/fs with cgroup/ in it.
bool PrivateSysFs() {
  const uid_t Uid = geteuid();
  const gid_t Gid = getegid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!WriteFile("/proc/self/setgroups", "deny") ||
        !WriteFile("/proc/self/uid_map", "0 " + std::to_string(Uid) + " 1") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(Gid) + " 1"))
      return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", "/sys/fs", "tmpfs", 0, "mode=0755") == 0 && mkdir("/sys/fs/cgroup", 0755) == 0;
}

struct TOutcome {
  bool Refused = false;
  std::string Failure;   // how the child failed, if it did
  unsigned Without = 0;  // the count with no cgroup files at all
  unsigned Count = 0;
};

// Counts in a child with a private /sys/fs, first as it is, then with
// /proc/self/cgroup holding Self and the files that Arrange makes.
TOutcome CountIn(const std::string& Self, const std::function<bool()>& Arrange) {
  int Result[2];
  if (pipe(Result) != 0) return {false, "pipe"};
  const pid_t Child = fork();
  if (Child == 0) {
    close(Result[0]);
    // A reader that never stops ends the child, not the machine's memory or the test run.
    BoundMemory();
    alarm(30);
    if (!PrivateSysFs()) _exit(RefusedStatus);
    try {
      const unsigned Without = CountProcessors().Count;
      if (!WriteFile("/sys/fs/self-cgroup", Self) ||
          mount("/sys/fs/self-cgroup", "/proc/self/cgroup", nullptr, MS_BIND, nullptr) != 0)
        _exit(RefusedStatus);
      if (!Arrange()) _exit(2);
      const unsigned Both[2] = {Without, CountProcessors().Count};
      _exit(write(Result[1], Both, sizeof Both) == sizeof Both ? 0 : 3);
    } catch (...) {
      _exit(4);
    }
  }
  close(Result[1]);
  TOutcome Outcome;
  unsigned Both[2] = {0, 0};
  const bool Read = read(Result[0], Both, sizeof Both) == sizeof Both;
  close(Result[0]);
  int Status = 0;
  waitpid(Child, &Status, 0);
  if (WIFSIGNALED(Status))
    Outcome.Failure = "the child died of signal " + std::to_string(WTERMSIG(Status));
  else if (WEXITSTATUS(Status) == RefusedStatus)
    Outcome.Refused = true;
  else if (WEXITSTATUS(Status) == 2)
    Outcome.Failure = "the case's files could not be made";
  else if (WEXITSTATUS(Status) == 4)
    Outcome.Failure = "the count raised an exception";
  else if (WEXITSTATUS(Status) != 0 || !Read)
    Outcome.Failure = "the child ended with status " + std::to_string(WEXITSTATUS(Status));
  Outcome.Without = Both[0];
  Outcome.Count = Both[1];
  return Outcome;
}

// Each case makes files of a quota of one processor where a reader that
// followed something it should not would find them: only the first cases may
// find theirs. Expected is 1 for those, 0 for "the count without cgroup files".
TEST(CountProcessors, LinuxReadsTheRealCgroupFilesWhateverTheyHold) {
  const auto Files = [](std::vector<std::pair<std::string, std::string>> Made) {
    return [Made = std::move(Made)] {
      for (const auto& [Path, Text] : Made) {
        MakeFolders(Path.substr(0, Path.rfind('/')));
        if (!WriteFile(Path, Text)) return false;
      }
      return true;
    };
  };
  const auto BindOver = [](const char* Device, const char* Path) {
    return [=] { return WriteFile(Path, "") && mount(Device, Path, nullptr, MS_BIND, nullptr) == 0; };
  };
  const auto Folder = [](const char* Path) { return [=] { return mkdir(Path, 0755) == 0; }; };
  // A FIFO with no writer: opened to read, it waits for one unless told not to.
  const auto Fifo = [](const char* Path) { return [=] { return mkfifo(Path, 0644) == 0; }; };
  const auto Socket = [](const char* Path) {
    return [=] {
      sockaddr_un Address{};
      Address.sun_family = AF_UNIX;
      std::strncpy(Address.sun_path, Path, sizeof Address.sun_path - 1);
      const int Listener = socket(AF_UNIX, SOCK_STREAM, 0);
      return Listener >= 0 && bind(Listener, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0 &&
             listen(Listener, 1) == 0;
    };
  };
  // A quota of one processor, then blanks up to Size bytes in all.
  const auto QuotaOfOne = [](std::size_t Size) {
    std::string Text = "100000 100000\n";
    Text.resize(Size, ' ');
    return Text;
  };
  struct TCase {
    const char* Name;
    std::string Self;
    std::function<bool()> Arrange;
    unsigned Expected;
  };
  const TCase Cases[] = {
      {"v2, a quota at the root", "0::/\n", Files({{"/sys/fs/cgroup/cpu.max", "100000 100000\n"}}), 1},
      {"v2, a quota above the cgroup", "0::/a/b\n", Files({{"/sys/fs/cgroup/a/cpu.max", "100000 100000\n"}}), 1},
      {"v1, a quota", "1:cpu:/a\n",
       Files({{"/sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "100000\n"},
              {"/sys/fs/cgroup/cpu/a/cpu.cfs_period_us", "100000\n"}}),
       1},
      {"v2, the largest quota there is", "0::/\n", Files({{"/sys/fs/cgroup/cpu.max", "9223372036854775807 100000\n"}}),
       0},
      {"v1, the largest quota there is", "1:cpu:/\n",
       Files({{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "9223372036854775807\n"},
              {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}}),
       0},
      {"v1, a path without a slash", "1:cpu:rel4q\n",
       Files(
           {{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "100000\n"}, {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}}),
       0},
      {"v2, a path that climbs out of the tree", "0::/../elsewhere\n",
       Files({{"/sys/fs/elsewhere/cpu.max", "100000 100000\n"}}), 0},
      {"an empty /proc/self/cgroup", "", Files({{"/sys/fs/cgroup/cpu.max", "100000 100000\n"}}), 0},
      {"v2, a folder where cpu.max should be", "0::/\n", Folder("/sys/fs/cgroup/cpu.max"), 0},
      {"v1, a folder where the quota should be", "1:cpu:/\n",
       [&] {
         return Folder("/sys/fs/cgroup/cpu")() && Folder("/sys/fs/cgroup/cpu/cpu.cfs_quota_us")() &&
                WriteFile("/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n");
       },
       0},
      {"v2, a cpu.max of exactly 1 MiB", "0::/\n", Files({{"/sys/fs/cgroup/cpu.max", QuotaOfOne(1 << 20)}}), 1},
      {"v2, a device without end for cpu.max", "0::/\n", BindOver("/dev/zero", "/sys/fs/cgroup/cpu.max"), 0},
      // A terminal's master side: a device, whose reads are the terminal's output.
      {"v2, a terminal device for cpu.max", "0::/\n", BindOver("/dev/ptmx", "/sys/fs/cgroup/cpu.max"), 0},
      {"v2, a cpu.max a byte past 1 MiB", "0::/\n", Files({{"/sys/fs/cgroup/cpu.max", QuotaOfOne((1 << 20) + 1)}}), 0},
      {"v2, a FIFO for cpu.max", "0::/\n", Fifo("/sys/fs/cgroup/cpu.max"), 0},
      {"v1, a FIFO for the quota", "1:cpu:/\n",
       [&] {
         return Folder("/sys/fs/cgroup/cpu")() && Fifo("/sys/fs/cgroup/cpu/cpu.cfs_quota_us")() &&
                WriteFile("/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n");
       },
       0},
      {"v2, a socket for cpu.max", "0::/\n", Socket("/sys/fs/cgroup/cpu.max"), 0},
      // A regular file that no read can read: the memory at address 0.
      {"v2, an unreadable file for cpu.max", "0::/\n", BindOver("/proc/self/mem", "/sys/fs/cgroup/cpu.max"), 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TOutcome Outcome = CountIn(C.Self, C.Arrange);
    if (Outcome.Refused) GTEST_SKIP() << "the system refuses a private mount namespace with these mounts";
    if (!Outcome.Failure.empty()) {
      ADD_FAILURE() << Outcome.Failure;
      continue;
    }
    if (Outcome.Without < 2) GTEST_SKIP() << "with one processor a quota of one changes nothing";
    EXPECT_EQ(C.Expected == 0 ? Outcome.Without : C.Expected, Outcome.Count);
  }
}

// A folder of its own under the temporary folder, removed with what it holds.
struct TScratch {
  std::string Path;
  TScratch() {
    char Template[] = "/tmp/morvane-files-XXXXXX";
    if (mkdtemp(Template)) Path = Template;
  }
  ~TScratch() {
    if (!Path.empty()) std::system(("rm -rf '" + Path + "'").c_str());
  }
};

// The system's calls read only a regular file, whatever else stands at its
// path: a FIFO whose writer wrote a quota and went reads as that quota unless
// it is refused, a device as what it gives.
TEST(CountProcessors, LinuxReadsARegularFileAndNothingElse) {
  TScratch Scratch;
  ASSERT_FALSE(Scratch.Path.empty());
  const std::string Quota = "100000 100000\n";
  struct TCase {
    const char* Name;
    std::string Path;
    // Makes what stands at Path; a writer's handle, to be closed once the reader has opened it.
    std::function<int(const std::string& Path)> Make;
    std::optional<std::string> Expected;
  };
  const auto Regular = [&](const std::string& Path) { return WriteFile(Path, Quota) ? -1 : -2; };
  const auto FifoWritten = [&](const std::string& Path) {
    if (mkfifo(Path.c_str(), 0644) != 0) return -2;
    const int Writer = open(Path.c_str(), O_RDWR | O_CLOEXEC);
    if (Writer < 0 || write(Writer, Quota.data(), Quota.size()) != static_cast<ssize_t>(Quota.size())) return -2;
    return Writer;
  };
  const auto Folder = [](const std::string& Path) { return mkdir(Path.c_str(), 0755) == 0 ? -1 : -2; };
  const auto Existing = [](const std::string&) { return -1; };
  const TCase Cases[] = {
      {"a regular file", Scratch.Path + "/regular", Regular, Quota},
      {"a FIFO whose writer wrote a quota", Scratch.Path + "/fifo", FifoWritten, std::nullopt},
      {"a folder", Scratch.Path + "/folder", Folder, std::nullopt},
      {"a device that reads empty", "/dev/null", Existing, std::nullopt},
      {"a missing file", Scratch.Path + "/missing", Existing, std::nullopt},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const int Writer = C.Make(C.Path);
    ASSERT_NE(-2, Writer) << "could not make " << C.Path;
    TFileCalls Calls =
        SystemFileCalls([](int File, char* Buffer, std::size_t Size) -> long { return read(File, Buffer, Size); });
    Calls.Open = [Open = Calls.Open, Writer](const std::string& Path) {
      const int File = Open(Path);
      if (Writer >= 0) close(Writer);
      return File;
    };
    const std::optional<std::string> Text = ReadSystemFile(Calls, C.Path);
    EXPECT_EQ(C.Expected, Text);
  }
}

// A read that a signal interrupts is made again: the file reads whole, however
// many of its reads are interrupted.
TEST(CountProcessors, LinuxReadsASystemFileWholeThroughInterruptions) {
  TScratch Scratch;
  ASSERT_FALSE(Scratch.Path.empty());
  std::string Contents;
  while (Contents.size() < 20000) Contents += "100000 100000\n";
  const std::string Path = Scratch.Path + "/cpu.max";
  ASSERT_TRUE(WriteFile(Path, Contents));
  struct TCase {
    const char* Name;
    int Every;  // after this many reads, one fails
    int Error;
    std::optional<std::string> Expected;
  };
  const TCase Cases[] = {
      {"every other call interrupted", 1, EINTR, Contents},
      {"every third call interrupted", 2, EINTR, Contents},
      {"the fourth call fails", 3, EIO, std::nullopt},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    int Calls = 0;
    const TFileCalls System = SystemFileCalls([&](int File, char* Buffer, std::size_t Size) -> long {
      if (Calls++ % (C.Every + 1) == C.Every) {
        errno = C.Error;
        return -1;
      }
      return read(File, Buffer, Size);
    });
    const std::optional<std::string> Text = ReadSystemFile(System, Path);
    EXPECT_EQ(C.Expected.has_value(), Text.has_value());
    if (C.Expected && Text) {
      EXPECT_TRUE(*C.Expected == *Text) << Text->size() << " bytes read";
    }
    EXPECT_GT(Calls, 3) << "the file was read in fewer pieces than meant";
  }
}

}  // namespace
