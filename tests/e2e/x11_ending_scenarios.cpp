// The program's end when the toolkit cannot go on: the display lost under the
// window, no threads for the toolkit's own.
#include <X11/Xlib.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/x11_scenarios.h"
#include "tests/e2e/x11_session.h"

namespace X11Driver {

// Runs the program as nobody, allowed two threads, and passes only if it ends by itself with
// status 1 and a message about threads. Returns 0 then, 77 where the setup is impossible; other
// endings go to Fail.
int ThreadLimit(const char* Xvfb, const char* Path) {
  const passwd* Nobody = getpwnam("nobody");
  if (geteuid() != 0 || !Nobody) {
    std::printf("x11_driver: skipped: running the program as another user needs root and the user nobody\n");
    return 77;
  }
  // Copied out now, since getpwnam's record is static storage that a later lookup may overwrite.
  const uid_t Uid = Nobody->pw_uid;
  const gid_t Gid = Nobody->pw_gid;
  Display* D = StartServer(Xvfb, true);
  const int Errors = StartProgram(Path, [Uid, Gid] {
    // The limit counts the threads of the user: the program's first and one more.
    const rlimit Two{2, 2};
    // setuid comes last: once the process is nobody, it may no longer change its groups or gid.
    // Status 126 marks a failed step and is read below as a skip.
    if (setrlimit(RLIMIT_NPROC, &Two) != 0 || setgroups(0, nullptr) != 0 || setgid(Gid) != 0 || setuid(Uid) != 0)
      _exit(126);
    unsetenv("XAUTHORITY");
  });
  std::string Said;
  const int WaitStatus = WaitForTheEnd(Errors, Said, "the program went on waiting for threads it cannot have");
  XCloseDisplay(D);
  StopServer();
  // Tested before the checks on the program's own ending, so a start that failed counts as a skip,
  // not a failure.
  if (WIFEXITED(WaitStatus) && (WEXITSTATUS(WaitStatus) == 126 || WEXITSTATUS(WaitStatus) == 127)) {
    std::printf("x11_driver: skipped: the program could not be started as nobody\n");
    return 77;
  }
  if (WIFSIGNALED(WaitStatus)) Fail("the program died of signal " + std::to_string(WTERMSIG(WaitStatus)));
  if (WEXITSTATUS(WaitStatus) != 1) Fail("exit status " + std::to_string(WEXITSTATUS(WaitStatus)) + ", expected 1");
  if (Said.find("Sanitizer") != std::string::npos) Fail("a sanitizer reported a fault");
  if (Said.find("cannot create its threads") == std::string::npos) Fail("no message about the threads");
  std::printf("x11_driver: without its threads the program ended with status 1 and a message\n");
  return 0;
}

int LoseDisplay(const char* Xvfb, const char* Path) {
  Display* D = StartServer(Xvfb);
  const int Errors = StartProgram(Path, [] {});
  // The window must be up first, so that a running program loses its display rather than failing
  // to connect.
  WaitForTheWindow(D);
  // The driver's own connection closes before the server stops: Xlib's default handler exits the
  // process on a broken connection.
  XCloseDisplay(D);
  StopServer();
  std::string Said;
  const int WaitStatus = WaitForTheEnd(Errors, Said, "the program went on without its display");
  if (WIFSIGNALED(WaitStatus)) Fail("the program died of signal " + std::to_string(WTERMSIG(WaitStatus)));
  if (WEXITSTATUS(WaitStatus) != 1) Fail("exit status " + std::to_string(WEXITSTATUS(WaitStatus)) + ", expected 1");
  // UBSan's reports are recognised by "runtime error".
  if (Said.find("Sanitizer") != std::string::npos || Said.find("runtime error") != std::string::npos)
    Fail("a sanitizer reported a fault");
  if (Said.find("X11 connection broke") == std::string::npos) Fail("no message about the lost display");
  std::printf("x11_driver: the display went, the program ended with status 1 and a message\n");
  return 0;
}

}  // namespace X11Driver
