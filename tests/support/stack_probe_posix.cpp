// Started under a low limit on its stack: raises its limits as the program
// does, with a need of NEEDED KiB, then uses USED KiB of stack on its
// main thread and as much on a thread it starts. Status 0 when both held, after
// a line on standard output with the soft limit it left and the stack the
// thread had ("main 8192 KiB, thread 8192 KiB"); 1 with the refusal's line on
// standard error when the limits were refused.
//
//   stack_probe NEEDED USED
#include <pthread.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/rtl/process.h"

namespace {

// Uses about Bytes of the calling thread's stack, a KiB a call, touching each.
[[gnu::noinline]] int UseStack(std::size_t Bytes) {
  volatile char Frame[1024];
  Frame[0] = 1;
  Frame[sizeof Frame - 1] = 1;
  if (Bytes <= sizeof Frame) return Frame[0];
  return UseStack(Bytes - sizeof Frame) + Frame[sizeof Frame - 1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::size_t Needed = std::strtoul(argv[1], nullptr, 10) * 1024,
                    Used = std::strtoul(argv[2], nullptr, 10) * 1024;
  if (const std::string Short = RaiseStartLimits({0, Needed}); !Short.empty()) {
    const std::string Line = Short + "\n";
    std::fwrite(Line.data(), 1, Line.size(), stderr);
    return 1;
  }
  int Sum = UseStack(Used);
  std::size_t ThreadStack = 0;
  std::thread Thread([&] {
    Sum += UseStack(Used);
    pthread_attr_t Attributes;
    if (pthread_getattr_np(pthread_self(), &Attributes) == 0) {
      pthread_attr_getstacksize(&Attributes, &ThreadStack);
      pthread_attr_destroy(&Attributes);
    }
  });
  Thread.join();
  rlimit Limit{};
  getrlimit(RLIMIT_STACK, &Limit);
  const std::string Main =
      Limit.rlim_cur == RLIM_INFINITY ? std::string("unlimited") : std::to_string(Limit.rlim_cur / 1024) + " KiB";
  std::printf("main %s, thread %zu KiB\n", Main.c_str(), ThreadStack / 1024);
  return Sum > 0 ? 0 : 3;
}
