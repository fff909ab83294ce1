#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/rtl/thread.h"
#include "platform/rtl/thread_posix.h"

static_assert(std::is_integral_v<pthread_t> && sizeof(pthread_t) <= sizeof(std::uintptr_t),
              "a thread's name must fit in the handle");

namespace {

void* Run(void* Parameter) {
  const std::unique_ptr<std::function<void()>> Body(static_cast<std::function<void()>*>(Parameter));
  try {
    (*Body)();
  } catch (...) {
    std::terminate();
  }
  return nullptr;
}

// ThreadSanitizer keeps its state for a thread (near a megabyte) at the top of a
// stack it is given; under it the C library maps the stacks.
#if defined(__SANITIZE_THREAD__)
constexpr bool OwnStacks = false;
#else
constexpr bool OwnStacks = true;
#endif

// A mapping that is unmapped when it goes, unless released.
struct TMapping {
  void* Base = MAP_FAILED;
  std::size_t Bytes = 0;
  ~TMapping() {
    if (Base != MAP_FAILED) munmap(Base, Bytes);
  }
};

}  // namespace

// The C library keeps the stacks it maps for ended threads (up to tens of MiB)
// and reuses them; a pool that failed to start would leave them mapped, and
// under an address-space limit the program would have no room left, for an
// error box say. So the stack is mapped here, below it one inaccessible page
// that stops an overflow, and Join unmaps both.
TThread TThread::Start(std::function<void()> Body, std::size_t StackSize) {
  const auto Page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto Least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  std::size_t Size = StackSize < Least ? Least : StackSize;
  if (Size > SIZE_MAX / 2) throw std::system_error(ENOMEM, std::generic_category(), "mmap");
  if (Size % Page != 0) Size += Page - Size % Page;

  TMapping Stack;
  if (OwnStacks) {
    Stack.Bytes = Size + Page;
    Stack.Base = mmap(nullptr, Stack.Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (Stack.Base == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
    if (mprotect(Stack.Base, Page, PROT_NONE) != 0) throw std::system_error(errno, std::generic_category(), "mprotect");
  }

  pthread_attr_t Attributes;
  int Error = pthread_attr_init(&Attributes);
  if (Error != 0) throw std::system_error(Error, std::generic_category(), "pthread_attr_init");
  auto Owned = std::make_unique<std::function<void()>>(std::move(Body));
  pthread_t Handle{};
  Error = OwnStacks ? pthread_attr_setstack(&Attributes, static_cast<char*>(Stack.Base) + Page, Size)
                    : pthread_attr_setstacksize(&Attributes, Size);
  if (Error == 0) Error = pthread_create(&Handle, &Attributes, Run, Owned.get());
  pthread_attr_destroy(&Attributes);
  if (Error != 0) throw std::system_error(Error, std::generic_category(), "pthread_create");
  static_cast<void>(Owned.release());  // the thread's now

  TThread Thread;
  Thread.FHandle = static_cast<std::uintptr_t>(Handle);
  Thread.FJoinable = true;
  if (OwnStacks) {
    Thread.FStack = std::exchange(Stack.Base, MAP_FAILED);
    Thread.FStackBytes = Stack.Bytes;
  }
  return Thread;
}

void TThread::Join() {
  if (!FJoinable) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "join");
  const int Error = pthread_join(static_cast<pthread_t>(FHandle), nullptr);
  if (Error != 0) throw std::system_error(Error, std::generic_category(), "pthread_join");
  // The thread has ended: nothing runs on its stack any more.
  if (FStack) munmap(FStack, FStackBytes);
  FHandle = 0;
  FJoinable = false;
  FStack = nullptr;
  FStackBytes = 0;
}

// The first figure of /proc/self/statm, in pages.
std::size_t AddressSpaceMapped() {
  const int File = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (File < 0) return 0;
  char Text[64] = {};
  const ssize_t Read = read(File, Text, sizeof Text - 1);
  close(File);
  if (Read <= 0) return 0;
  std::size_t Pages = 0;
  for (const char* C = Text; *C >= '0' && *C <= '9'; ++C) Pages = Pages * 10 + static_cast<std::size_t>(*C - '0');
  return Pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

bool AddressSpaceFree(std::size_t Bytes) {
  // Under a limit, what is free is the limit less what is mapped: read, not
  // tried. A trial mapping would take that space for a moment from every other
  // thread, whose allocations (the display connection's, say) would then fail.
  rlimit Limit{};
  if (getrlimit(RLIMIT_AS, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY) {
    const std::size_t Mapped = AddressSpaceMapped();
    if (Mapped > 0) return Mapped <= Limit.rlim_cur && Limit.rlim_cur - Mapped >= Bytes;
  }
  // Neither readable nor writable, it costs nothing but the address space.
  void* Probe = mmap(nullptr, Bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Probe == MAP_FAILED) return false;
  munmap(Probe, Bytes);
  return true;
}
