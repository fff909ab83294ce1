// The limits the program makes sure of before the toolkit starts, seen from a
// probe started under them: a low soft limit on the stack is raised towards
// the hard one, for the main thread and for threads started afterwards; a hard
// limit below the need is refused with one line. The same for descriptors, in
// a child of the test under the toolkit's own need of them: raised up to 1024
// and no further, and refused where the hard limit leaves too few free.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gui/qt/start_needs.h"
#include "platform/rtl/process.h"
#include "platform/rtl/thread.h"
#include "platform/rtl/thread_posix.h"

namespace {

struct TProbeResult {
  int Status = -1;  // the exit status; -1 after a signal
  int Signal = 0;
  std::string Said;
  std::string Limits;  // what it wrote to standard output: the limits it left
};

// Runs the probe under the stack limits Soft and Hard, with an environment of
// the sanitizers' options only (the kernel puts the environment on the stack too).
TProbeResult RunProbe(rlim_t Soft, rlim_t Hard, unsigned NeededKiB, unsigned UsedKiB) {
  int Errors[2], Output[2];
  if (pipe2(Errors, O_CLOEXEC) != 0 || pipe2(Output, O_CLOEXEC) != 0) return {};
  const std::string Needed = std::to_string(NeededKiB), Used = std::to_string(UsedKiB);
  const pid_t Child = fork();
  if (Child == 0) {
    dup2(Errors[1], STDERR_FILENO);
    dup2(Output[1], STDOUT_FILENO);
    std::string Kept[3];
    const char* Names[3] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
    // Every symbol bound as the probe loads: a call's first binding, later, runs
    // the loader's resolver on the few KiB the test leaves the stack, and where
    // the stack happens to start (it is placed at random) decides whether it fits.
    char BindNow[] = "LD_BIND_NOW=1";
    char* Environment[5] = {BindNow, nullptr, nullptr, nullptr, nullptr};
    for (int I = 0, N = 1; I < 3; ++I)
      if (const char* Value = std::getenv(Names[I]))
        Environment[N++] = (Kept[I] = std::string(Names[I]) + "=" + Value).data();
    const rlimit Limit{Soft, Hard};
    if (setrlimit(RLIMIT_STACK, &Limit) != 0) _exit(126);
    execle(MORVANE_STACK_PROBE, MORVANE_STACK_PROBE, Needed.c_str(), Used.c_str(), static_cast<char*>(nullptr),
           Environment);
    _exit(127);
  }
  close(Errors[1]);
  close(Output[1]);
  TProbeResult Result;
  // Each is a line or two, well within a pipe's buffer: read one after the other.
  char Buffer[512];
  for (ssize_t N; (N = read(Errors[0], Buffer, sizeof Buffer)) > 0;)
    Result.Said.append(Buffer, static_cast<std::size_t>(N));
  for (ssize_t N; (N = read(Output[0], Buffer, sizeof Buffer)) > 0;)
    Result.Limits.append(Buffer, static_cast<std::size_t>(N));
  close(Errors[0]);
  close(Output[0]);
  int Status = 0;
  waitpid(Child, &Status, 0);
  if (WIFSIGNALED(Status))
    Result.Signal = WTERMSIG(Status);
  else
    Result.Status = WEXITSTATUS(Status);
  return Result;
}

constexpr rlim_t KiB = 1024;

TEST(StartLimits, ALowSoftStackLimitIsRaisedForEveryThreadOrRefused) {
  rlimit Own{};
  getrlimit(RLIMIT_STACK, &Own);
  if (Own.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "this process's own hard limit on the stack is not unlimited";
  struct TCase {
    const char* Name;
    rlim_t Soft, Hard;
    unsigned NeededKiB, UsedKiB;
    int Status;
    const char* Said;    // all the probe writes to standard error: the refusal's line, or nothing
    const char* Limits;  // the limits it left (standard output); null: not compared
  };
  const char* const Refused = "";
  const TCase Cases[] = {
      {"16 KiB under no hard limit: raised to 8 MiB, not beyond", 16 * KiB, RLIM_INFINITY, 512, 4096, 0, "",
       "main 8192 KiB, thread 8192 KiB\n"},
      {"64 KiB under a hard limit of 2 MiB: raised to it", 64 * KiB, 2048 * KiB, 512, 1536, 0, "",
       "main 2048 KiB, thread 2048 KiB\n"},
      {"64 KiB under a hard limit of exactly the need: raised to it, enough", 64 * KiB, 512 * KiB, 512, 256, 0, "",
       "main 512 KiB, thread 512 KiB\n"},
      {"no limit: left so", RLIM_INFINITY, RLIM_INFINITY, 512, 1536, 0, "", nullptr},
      {"16 KiB under a hard limit as low", 16 * KiB, 16 * KiB, 512, 0, 1,
       "cannot start: the stack is too small: the toolkit needs 512 KiB, the limit of 16 KiB (ulimit -Hs) allows no "
       "more\n",
       Refused},
      {"64 KiB under a hard limit of 256 KiB: raised, and still too small", 64 * KiB, 256 * KiB, 512, 0, 1,
       "cannot start: the stack is too small: the toolkit needs 512 KiB, the limit of 256 KiB (ulimit -Hs) allows "
       "no more\n",
       Refused},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TProbeResult Result = RunProbe(C.Soft, C.Hard, C.NeededKiB, C.UsedKiB);
    EXPECT_EQ(0, Result.Signal);
    EXPECT_EQ(C.Status, Result.Status);
    EXPECT_EQ(C.Said, Result.Said);
    if (C.Limits) {
      EXPECT_EQ(C.Limits, Result.Limits);
    }
  }
}

// Runs Check in a child of this process: it writes its report to the descriptor
// it is given and ends with status 0 (start-up may go on) or 1 (refused). The
// report's lines, and that status; -1 when the child ended otherwise or wrote
// fewer than Lines lines before the last.
std::pair<int, std::vector<std::string>> ReportOfAChild(const std::function<void(int)>& Check, std::size_t Lines) {
  int Report[2];
  if (pipe2(Report, O_CLOEXEC) != 0) return {-1, {}};
  const pid_t Child = fork();
  if (Child == 0) {
    Check(Report[1]);
    _exit(126);
  }
  close(Report[1]);
  std::string Text;
  char Buffer[512];
  for (ssize_t N; (N = read(Report[0], Buffer, sizeof Buffer)) > 0;) Text.append(Buffer, static_cast<std::size_t>(N));
  close(Report[0]);
  int Status = 0;
  waitpid(Child, &Status, 0);
  // The last line is the refusal's, which may be empty; the others end in a newline.
  std::vector<std::string> Parts;
  std::size_t At = 0;
  for (std::size_t End; Parts.size() < Lines && (End = Text.find('\n', At)) != std::string::npos; At = End + 1)
    Parts.push_back(Text.substr(At, End - At));
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) > 1 || Parts.size() < Lines) return {-1, {}};
  Parts.push_back(Text.substr(At));
  return {WEXITSTATUS(Status), Parts};
}

// What the start-up check did in a child under given limits on descriptors.
struct TDescriptorsSeen {
  int Status = -1;   // 0 when it let start-up go on, 1 when it refused; -1 when the child did not report
  std::string Said;  // the refusal's line, or nothing
  rlim_t Soft = 0;   // the soft limit it left
};

// Runs the program's check of the descriptors (the toolkit's need of them) in a
// child of this process under the limits Soft and Hard, with the three standard
// descriptors open and no other.
TDescriptorsSeen CheckDescriptorsUnder(rlim_t Soft, rlim_t Hard) {
  const auto [Status, Lines] = ReportOfAChild(
      [Soft, Hard](int Report) {
        const int Null = open("/dev/null", O_RDWR);
        if (Null < 0 || dup2(Null, STDIN_FILENO) < 0 || dup2(Null, STDOUT_FILENO) < 0 ||
            dup2(Report, STDERR_FILENO) < 0)
          _exit(126);
        close_range(3, ~0u, 0);
        const rlimit Limit{Soft, Hard};
        if (setrlimit(RLIMIT_NOFILE, &Limit) != 0) _exit(126);
        const std::string Short = RaiseStartLimits({QtBackend::ToolkitNeeds.FreeDescriptors, 0});
        rlimit Left{};
        getrlimit(RLIMIT_NOFILE, &Left);
        const std::string Line = std::to_string(Left.rlim_cur) + "\n" + Short;
        if (write(STDERR_FILENO, Line.data(), Line.size()) != static_cast<ssize_t>(Line.size())) _exit(126);
        _exit(Short.empty() ? 0 : 1);
      },
      1);
  if (Status < 0) return {};
  return {Status, Lines[1], std::stoull(Lines[0])};
}

std::string TooFew(rlim_t Limit, rlim_t Free) {
  return "cannot start: too few file descriptors: the toolkit needs 32 free, the limit of " + std::to_string(Limit) +
         " (ulimit -Hn) leaves " + std::to_string(Free);
}

TEST(StartLimits, ALowSoftDescriptorLimitIsRaisedUpTo1024OrRefused) {
  rlimit Own{};
  getrlimit(RLIMIT_NOFILE, &Own);
  if (Own.rlim_max < 4096) GTEST_SKIP() << "this process's own hard limit on descriptors is " << Own.rlim_max;
  struct TCase {
    std::string Name;
    rlim_t Soft, Hard;
    int Status;
    std::string Said;
    rlim_t Left;  // the soft limit afterwards
  };
  std::vector<TCase> Cases = {
      {"64 under 4096: raised to 1024, not to the hard limit", 64, 4096, 0, "", 1024},
      {"64 under 1025: raised to 1024", 64, 1025, 0, "", 1024},
      {"1023 under 4096: raised to 1024", 1023, 4096, 0, "", 1024},
      {"1024 under 4096: left so", 1024, 4096, 0, "", 1024},
      {"2048 under 4096: left so, not lowered", 2048, 4096, 0, "", 2048},
      {"64 under 512: raised to the hard limit", 64, 512, 0, "", 512},
      {"4 under 4096: raised to 1024", 4, 4096, 0, "", 1024},
  };
  // Around the need of 32 free beside the three standard descriptors: hard limits
  // of 8 to 40, with a soft limit as high and with one of 4, raised to the hard one.
  for (rlim_t Hard = 8; Hard <= 40; ++Hard) {
    const bool Enough = Hard - 3 >= 32;
    for (const rlim_t Soft : {Hard, rlim_t{4}})
      Cases.push_back({"soft " + std::to_string(Soft) + ", hard " + std::to_string(Hard), Soft, Hard, Enough ? 0 : 1,
                       Enough ? "" : TooFew(Hard, Hard - 3), Hard});
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TDescriptorsSeen Seen = CheckDescriptorsUnder(C.Soft, C.Hard);
    EXPECT_EQ(C.Status, Seen.Status);
    EXPECT_EQ(C.Said, Seen.Said);
    EXPECT_EQ(C.Left, Seen.Soft);
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

constexpr rlim_t MiB = rlim_t{1} << 20;

// What the start-up check did in a child under a limit on the address space of
// what the child had mapped and SoftRoom more, HardRoom more for the hard one
// (RLIM_INFINITY: no limit), with the toolkit's own need.
struct TAddressSpaceSeen {
  int Status = -1;        // 0 when it let start-up go on, 1 when it refused; -1 when the child did not report
  std::string Said;       // the refusal's line, or nothing
  rlim_t SoftRoom = 0;    // the soft limit afterwards less what the child had mapped; RLIM_INFINITY for none
  rlim_t ThreadGrew = 0;  // what a new thread's first allocation added to the address space, once let go on
};

TAddressSpaceSeen CheckAddressSpaceUnder(rlim_t SoftRoom, rlim_t HardRoom) {
  const auto [Status, Lines] = ReportOfAChild(
      [SoftRoom, HardRoom](int Report) {
        const rlim_t Mapped = AddressSpaceMapped();
        const auto Above = [Mapped](rlim_t Room) { return Room == RLIM_INFINITY ? RLIM_INFINITY : Mapped + Room; };
        const rlimit Limit{Above(SoftRoom), Above(HardRoom)};
        if (Mapped == 0 || setrlimit(RLIMIT_AS, &Limit) != 0) _exit(126);
        const std::string Short = RaiseStartLimits({0, 0, QtBackend::ToolkitNeeds.AddressSpaceBytes});
        rlimit Left{};
        getrlimit(RLIMIT_AS, &Left);
        rlim_t Grew = 0;
        if (Short.empty())
          std::thread([&Grew] {
            const rlim_t Before = AddressSpaceMapped();
            void* volatile Block = std::malloc(64);
            Grew = AddressSpaceMapped() - Before;
            std::free(Block);
          }).join();
        const std::string Line =
            std::to_string(Left.rlim_cur == RLIM_INFINITY ? RLIM_INFINITY : Left.rlim_cur - Mapped) + "\n" +
            std::to_string(Grew) + "\n" + Short;
        if (write(Report, Line.data(), Line.size()) != static_cast<ssize_t>(Line.size())) _exit(126);
        _exit(Short.empty() ? 0 : 1);
      },
      2);
  if (Status < 0) return {};
  return {Status, Lines[2], std::stoull(Lines[0]), std::stoull(Lines[1])};
}

// The toolkit's need of address space, from below and above, and the soft limit
// raised towards it; under a limit a new thread's first allocation reserves no
// malloc arena of its own, and without one it does as the C library chooses
// (which shows that the check below would see an arena).
TEST(StartLimits, TooLittleAddressSpaceIsRefusedAndUnderALimitThreadsShareOneArena) {
  if (Sanitized) GTEST_SKIP() << "the sanitizers map terabytes: no limit on the address space can be set";
  const rlim_t Need = QtBackend::ToolkitNeeds.AddressSpaceBytes;
  // What the child maps between measuring and the check, a page or two of heap.
  const rlim_t Slack = MiB;
  struct TCase {
    std::string Name;
    rlim_t Soft, Hard;
    int Status;
    rlim_t LeastRoom, MostRoom;  // the soft limit afterwards, less what was mapped
  };
  const rlim_t None = RLIM_INFINITY;
  const std::vector<TCase> Cases = {
      {"no limit: left so", None, None, 0, None, None},
      {"512 MiB more than the need: left so", Need + 512 * MiB, Need + 512 * MiB, 0, Need + 512 * MiB,
       Need + 512 * MiB},
      {"1 MiB short, hard: refused", Need - MiB, Need - MiB, 1, Need - MiB, Need - MiB},
      {"16 MiB short under a hard limit 64 MiB above the need: raised as far as the need", Need - 16 * MiB,
       Need + 64 * MiB, 0, Need, Need + Slack},
      {"16 MiB short under a hard limit 1 MiB short: raised to it, and refused", Need - 16 * MiB, Need - MiB, 1,
       Need - MiB, Need - MiB},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TAddressSpaceSeen Seen = CheckAddressSpaceUnder(C.Soft, C.Hard);
    EXPECT_EQ(C.Status, Seen.Status);
    EXPECT_GE(Seen.SoftRoom, C.LeastRoom);
    EXPECT_LE(Seen.SoftRoom, C.MostRoom);
    if (C.Status == 1) {
      const std::string Start =
          "cannot start: too little address space: the toolkit needs 32768 KiB free, the limit of ";
      EXPECT_EQ(Start, Seen.Said.substr(0, Start.size()));
      EXPECT_NE(std::string::npos, Seen.Said.find(" KiB (ulimit -Hv) leaves ")) << Seen.Said;
      EXPECT_TRUE(Seen.Said.ends_with(" KiB")) << "the room left without its unit: " << Seen.Said;
    } else {
      EXPECT_EQ("", Seen.Said);
      if (C.Soft == None)
        EXPECT_GE(Seen.ThreadGrew, 32 * MiB)
            << "a new thread's first allocation made no arena: nothing to compare with";
      else
        EXPECT_LT(Seen.ThreadGrew, MiB) << "under a limit, a new thread's first allocation reserved an arena";
    }
  }
}

}  // namespace
