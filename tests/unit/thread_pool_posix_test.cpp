// The pool under a limit on the address space, in a child process of the
// test: where its workers' stacks and what they must leave do not fit, it
// starts no worker at all, and says so as it does when one cannot start.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <utility>

#include "platform/rtl/exception.h"
#include "platform/rtl/thread_pool.h"
#include "tests/support/probes.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// In a child under a limit of what is mapped now and Room more: how many
// workers the pool asked to start, 10 + that count as the exit status when it
// raised the expected Exception, 1 otherwise.
int PoolUnderALimit(unsigned Workers, std::size_t Room) {
  const pid_t Child = fork();
  if (Child == 0) {
    int Starts = 0;
    const std::size_t Mapped = MappedAddressSpace();
    const rlimit Limit{Mapped + Room, Mapped + Room};
    if (Mapped == 0 || setrlimit(RLIMIT_AS, &Limit) != 0) _exit(2);
    try {
      TThreadPool Pool(Workers, [&Starts](std::function<void()> Body) {
        ++Starts;
        return TThreadPool::StartWorker(std::move(Body));
      });
    } catch (const Exception& E) {
      _exit(E.Message == UnicodeString(u"Cannot start the thread pool's workers: Cannot allocate memory") ? 10 + Starts
                                                                                                          : 1);
    }
    _exit(1);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

TEST(ThreadPool, WhereItsStacksDoNotFitNoWorkerStarts) {
  if (Sanitized) GTEST_SKIP() << "the sanitizers map memory of their own as threads start";
  constexpr unsigned Workers = 8;
  // Room for every stack, but not for what they must leave as well.
  EXPECT_EQ(10, PoolUnderALimit(Workers, Workers * TThreadPool::WorkerStackSize + TThreadPool::AddressSpaceLeft / 2));
}

}  // namespace
