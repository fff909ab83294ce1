// Drives the real program from outside, as a user would, on an X server of
// its own (XVFB, on a free display, stopped at the end). Exit status 0 when all
// held, 77 where a mode is skipped. Each mode is a scenario of x11_scenarios.h,
// which says what it checks; x11_session.h holds what they share.
//
//   x11_driver XVFB PROGRAM [ARGUMENTS...]        keys, two runs, the busy cursor, closing
//   x11_driver --lose-display XVFB PROGRAM        the server stopped under the window
//   x11_driver --thread-limit XVFB PROGRAM        as nobody, allowed two threads (root only)
//   x11_driver --descriptors XVFB PROGRAM [LOWEST]
//                                                 soft limits of LOWEST (4 unless given) to 7 descriptors
//   x11_driver --stack XVFB PROGRAM               soft limits of 16 and 64 KiB on the stack
//   x11_driver --address-space XVFB PROGRAM [MIB] limits on the address space; with MIB only that one
//   x11_driver --long-path XVFB PROGRAM           a copy in a folder beyond PATH_MAX
//   x11_driver --high-dpi XVFB PROGRAM            at 96 and at 192 dpi
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/e2e/x11_scenarios.h"
#include "tests/e2e/x11_session.h"

int main(int argc, char** argv) {
  using namespace X11Driver;
  // Each line as it comes, in order with standard error's.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 4 && std::strcmp(argv[1], "--lose-display") == 0) return LoseDisplay(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--thread-limit") == 0) return ThreadLimit(argv[2], argv[3]);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--descriptors") == 0)
    return Descriptors(argv[2], argv[3], argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 4);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--address-space") == 0)
    return AddressSpace(argv[2], argv[3], argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 0);
  if (argc == 4 && std::strcmp(argv[1], "--stack") == 0) return Stack(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--long-path") == 0) return LongPath(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--high-dpi") == 0) return HighDpi(argv[2], argv[3]);
  if (argc < 3) Fail("usage: x11_driver XVFB PROGRAM [ARGUMENTS...]");
  return TakesKeysAndCloses(argv[1], argv + 2);
}
