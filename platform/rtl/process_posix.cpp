#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/rtl/process.h"
#include "platform/rtl/thread_posix.h"

namespace {

// The target of /proc/self/exe, however long; empty where the kernel does not
// give it: it refuses a path longer than PATH_MAX (ENAMETOOLONG).
std::string ExecutableLink() {
  for (std::size_t Size = 256; Size <= (std::size_t{1} << 20); Size *= 2) {
    std::string Path(Size, '\0');
    const ssize_t N = readlink("/proc/self/exe", Path.data(), Size);
    if (N < 0) return {};
    // A result that fills the buffer may have been cut short.
    if (static_cast<std::size_t>(N) < Size) {
      Path.resize(static_cast<std::size_t>(N));
      return Path;
    }
  }
  return {};
}

// The path the program was started by, as given to exec (relative, perhaps).
std::string ExecutedPath() {
  // getauxval hands the address as an integer.
  const auto* Path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));  // NOLINT(performance-no-int-to-ptr)
  return Path ? Path : "";
}

// A low soft limit is raised to these, not beyond.
constexpr rlim_t WantedDescriptors = 1024;
constexpr rlim_t WantedStack = rlim_t{8} << 20;

// The limit on Resource, its soft limit raised to Wanted first where it is
// lower, or to the hard limit where that is lower still. Raised says whether it was.
rlimit RaisedTowards(int Resource, rlim_t Wanted, bool& Raised) {
  rlimit Limit{};
  Raised = false;
  if (getrlimit(Resource, &Limit) != 0) return {RLIM_INFINITY, RLIM_INFINITY};
  if (Limit.rlim_cur != RLIM_INFINITY && Limit.rlim_cur < Wanted) {
    rlimit Higher = Limit;
    Higher.rlim_cur = Limit.rlim_max == RLIM_INFINITY ? Wanted : std::min(Limit.rlim_max, Wanted);
    if (Higher.rlim_cur > Limit.rlim_cur && setrlimit(Resource, &Higher) == 0) {
      Limit = Higher;
      Raised = true;
    }
  }
  return Limit;
}

// The descriptors below Limit that are free, counted up to Needed.
rlim_t FreeDescriptors(rlim_t Limit, rlim_t Needed) {
  rlim_t Free = 0;
  for (rlim_t Fd = 0; Fd < Limit && Free < Needed; ++Fd)
    if (fcntl(static_cast<int>(Fd), F_GETFD) == -1 && errno == EBADF) ++Free;
  return Free;
}

// Raises the soft limit on descriptors; what is short, or nothing.
std::string RaiseDescriptors(rlim_t Needed) {
  bool Raised = false;
  const rlimit Limit = RaisedTowards(RLIMIT_NOFILE, WantedDescriptors, Raised);
  if (Limit.rlim_cur == RLIM_INFINITY) return {};
  const rlim_t Free = FreeDescriptors(Limit.rlim_cur, Needed);
  if (Free >= Needed) return {};
  return "cannot start: too few file descriptors: the toolkit needs " + std::to_string(Needed) +
         " free, the limit of " + std::to_string(Limit.rlim_cur) + " (ulimit -Hn) leaves " + std::to_string(Free);
}

// The main thread's stack may grow to a soft limit raised now: the kernel checks
// the limit as the stack grows, and it placed the other mappings at least 128 MiB
// below the stack at exec, whatever the limit was. The C library took the size
// of new threads' stacks from the limit at start; they take the raised one.
// What is short, or nothing.
std::string RaiseStack(rlim_t Needed) {
  bool Raised = false;
  const rlimit Limit = RaisedTowards(RLIMIT_STACK, WantedStack, Raised);
  if (Raised) {
    pthread_attr_t Attributes;
    if (pthread_getattr_default_np(&Attributes) == 0) {
      if (pthread_attr_setstacksize(&Attributes, Limit.rlim_cur) == 0) pthread_setattr_default_np(&Attributes);
      pthread_attr_destroy(&Attributes);
    }
  }
  if (Limit.rlim_cur == RLIM_INFINITY || Limit.rlim_cur >= Needed) return {};
  return "cannot start: the stack is too small: the toolkit needs " + std::to_string(Needed / 1024) +
         " KiB, the limit of " + std::to_string(Limit.rlim_cur / 1024) + " KiB (ulimit -Hs) allows no more";
}

// Under a limit on the address space: one malloc arena, and Needed free below
// the soft limit, raised as far as that where it is lower. What is short, or
// nothing. Out of line, so that its frame does not add to the one that says a
// stack of a few KiB is too small.
[[gnu::noinline]] std::string RaiseAddressSpace(std::size_t Needed) {
  rlimit Limit{};
  if (getrlimit(RLIMIT_AS, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return {};
  mallopt(M_ARENA_MAX, 1);
  const std::size_t Mapped = AddressSpaceMapped();
  if (Needed == 0 || Mapped == 0) return {};
  bool Raised = false;
  Limit = RaisedTowards(RLIMIT_AS, Mapped + Needed, Raised);
  if (Limit.rlim_cur == RLIM_INFINITY || Limit.rlim_cur >= Mapped + Needed) return {};
  const rlim_t Free = Limit.rlim_cur > Mapped ? Limit.rlim_cur - Mapped : 0;
  return "cannot start: too little address space: the toolkit needs " + std::to_string(Needed / 1024) +
         " KiB free, the limit of " + std::to_string(Limit.rlim_cur / 1024) + " KiB (ulimit -Hv) leaves " +
         std::to_string(Free / 1024) + " KiB";
}

}  // namespace

const char16_t PathSeparators[] = u"/";

UnicodeString ExecutableBaseName() {
  return ProgramNameFromPaths({UnicodeString::FromUtf8(ExecutableLink()), UnicodeString::FromUtf8(ExecutedPath())});
}

std::string RaiseStartLimits(const TStartNeeds& Needs) {
  std::string Short = RaiseStack(Needs.StackBytes);
  if (Short.empty()) Short = RaiseDescriptors(Needs.FreeDescriptors);
  return Short.empty() ? RaiseAddressSpace(Needs.AddressSpaceBytes) : Short;
}

void EnsureStartLimits(const TStartNeeds& Needs) {
  const std::string Short = RaiseStartLimits(Needs);
  if (Short.empty()) return;
  const std::string Line = ExecutableBaseName().ToUtf8() + ": " + Short + "\n";
  std::fwrite(Line.data(), 1, Line.size(), stderr);
  std::fflush(stderr);
  _exit(1);
}
