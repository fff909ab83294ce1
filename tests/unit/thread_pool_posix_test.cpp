// The pool under a limit on the address space, in a child process of the
// test: where its workers' stacks and what they must leave do not fit, it
// starts no worker at all, and says so as it does when one cannot start.
#include <sys/mman.h>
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
// raised the expected Exception, 1 otherwise. Each worker's start also maps
// Extra bytes beside its stack, as a worker that maps more than its stack does.
int PoolUnderALimit(unsigned Workers, std::size_t Room, std::size_t Extra = 0) {
  const pid_t Child = fork();
  if (Child == 0) {
    int Starts = 0;
    const std::size_t Mapped = MappedAddressSpace();
    const rlimit Limit{Mapped + Room, Mapped + Room};
    if (Mapped == 0 || setrlimit(RLIMIT_AS, &Limit) != 0) _exit(2);
    try {
      TThreadPool Pool(Workers, [&Starts, Extra](std::function<void()> Body) {
        ++Starts;
        TThread Worker = TThreadPool::StartWorker(std::move(Body));
        if (Extra > 0 && mmap(nullptr, Extra, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED) _exit(3);
        return Worker;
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

// Room for the stacks and what they must leave, but each worker, once started,
// maps half of that much again: every start succeeds, and the pool, seeing too
// little left after them, stops its workers and raises as if the last had not
// started.
TEST(ThreadPool, WorkersThatMapMoreThanTheirStacksAreNoPool) {
  if (Sanitized) GTEST_SKIP() << "the sanitizers map memory of their own as threads start";
  constexpr unsigned Workers = 2;
  constexpr std::size_t Margin = 256 * 1024;
  EXPECT_EQ(10 + static_cast<int>(Workers),
            PoolUnderALimit(Workers, Workers * TThreadPool::WorkerStackSize + TThreadPool::AddressSpaceLeft + Margin,
                            TThreadPool::AddressSpaceLeft / 2));
}

}  // namespace
