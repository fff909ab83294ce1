// Started under a low limit on its stack: raises its limits as the program
// does, with a need of NEEDED KiB, then uses USED KiB of stack on its
// main thread and as much on a thread it starts. Status 0 when both held, 1
// with the refusal's line when the limits were refused.
//
//   stack_probe NEEDED USED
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
  std::thread Thread([&] { Sum += UseStack(Used); });
  Thread.join();
  return Sum > 0 ? 0 : 3;
}
