// The limits the program makes sure of before the toolkit starts, seen from a
// probe started under them: a low soft limit on the stack is raised towards
// the hard one, for the main thread and for threads started afterwards; a hard
// limit below the need is refused with one line.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct TProbeResult {
  int Status = -1;  // the exit status; -1 after a signal
  int Signal = 0;
  std::string Said;
};

// Runs the probe under the stack limits Soft and Hard, with an environment of
// the sanitizers' options only (the kernel puts the environment on the stack too).
TProbeResult RunProbe(rlim_t Soft, rlim_t Hard, unsigned NeededKiB, unsigned UsedKiB) {
  int Errors[2];
  if (pipe2(Errors, O_CLOEXEC) != 0) return {};
  const std::string Needed = std::to_string(NeededKiB), Used = std::to_string(UsedKiB);
  const pid_t Child = fork();
  if (Child == 0) {
    dup2(Errors[1], STDERR_FILENO);
    std::string Kept[3];
    const char* Names[3] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
    // Every symbol bound as the probe loads: a call's first binding, later, runs
    // the loader's resolver on the few KiB the test leaves the stack, and where
    // the stack happens to start (it is placed at random) decides whether it fits.
    char BindNow[] = "LD_BIND_NOW=1";
    char* Environment[5] = {BindNow, nullptr, nullptr, nullptr, nullptr};
    for (int I = 0, N = 1; I < 3; ++I)
      if (const char* Value = std::getenv(Names[I])) Environment[N++] = (Kept[I] = std::string(Names[I]) + "=" + Value).data();
    const rlimit Limit{Soft, Hard};
    if (setrlimit(RLIMIT_STACK, &Limit) != 0) _exit(126);
    execle(MORVANE_STACK_PROBE, MORVANE_STACK_PROBE, Needed.c_str(), Used.c_str(), static_cast<char*>(nullptr),
           Environment);
    _exit(127);
  }
  close(Errors[1]);
  TProbeResult Result;
  char Buffer[512];
  for (ssize_t N; (N = read(Errors[0], Buffer, sizeof Buffer)) > 0;) Result.Said.append(Buffer, static_cast<std::size_t>(N));
  close(Errors[0]);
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
    const char* Said;  // all the probe writes: the refusal's line, or nothing
  };
  const TCase Cases[] = {
      {"16 KiB under no hard limit: raised to 8 MiB", 16 * KiB, RLIM_INFINITY, 512, 4096, 0, ""},
      {"64 KiB under a hard limit of 2 MiB: raised to it", 64 * KiB, 2048 * KiB, 512, 1536, 0, ""},
      {"no limit: left so", RLIM_INFINITY, RLIM_INFINITY, 512, 1536, 0, ""},
      {"16 KiB under a hard limit as low", 16 * KiB, 16 * KiB, 512, 0, 1,
       "cannot start: the stack is too small: the toolkit needs 512 KiB, the limit of 16 KiB (ulimit -Hs) allows no "
       "more\n"},
      {"64 KiB under a hard limit of 256 KiB: raised, and still too small", 64 * KiB, 256 * KiB, 512, 0, 1,
       "cannot start: the stack is too small: the toolkit needs 512 KiB, the limit of 256 KiB (ulimit -Hs) allows "
       "no more\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TProbeResult Result = RunProbe(C.Soft, C.Hard, C.NeededKiB, C.UsedKiB);
    EXPECT_EQ(0, Result.Signal);
    EXPECT_EQ(C.Status, Result.Status);
    EXPECT_EQ(C.Said, Result.Said);
  }
}

}  // namespace
