// The program started from a folder whose path is longer than PATH_MAX: its
// name in its messages and its window's class.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/x11_scenarios.h"
#include "tests/e2e/x11_session.h"

namespace X11Driver {

namespace {

// A folder whose path is at least Length bytes long, made and left one level at
// a time (a path beyond PATH_MAX cannot be named to the system at once), with a
// copy of the program in it, and a symbolic link to the copy.
class TDeepFolder {
public:
  static constexpr const char* Name = "morvane-deep";
  static constexpr const char* Link = "morvane-link";

  TDeepFolder(const char* Program, std::size_t Length) {
    const char* Tmp = std::getenv("TMPDIR");
    std::string Base = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/morvane-e2e-XXXXXX";
    if (!mkdtemp(Base.data())) Fail("cannot make a folder under " + Base);
    FBase = Base;
    FLevels.push_back(open(FBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string Level(200, 'd');
    for (std::size_t Made = FBase.size(); Made < Length; Made += Level.size() + 1) {
      if (mkdirat(FLevels.back(), Level.c_str(), 0700) != 0) Fail("mkdirat: " + std::string(std::strerror(errno)));
      FLevels.push_back(openat(FLevels.back(), Level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (FLevels.back() < 0) Fail("openat: " + std::string(std::strerror(errno)));
    }
    const int From = open(Program, O_RDONLY | O_CLOEXEC);
    const int To = openat(FLevels.back(), Name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (From < 0 || To < 0) Fail("cannot copy the program");
    char Buffer[65536];
    for (ssize_t N; (N = read(From, Buffer, sizeof Buffer)) > 0;)
      if (write(To, Buffer, static_cast<std::size_t>(N)) != N) Fail("cannot copy the program");
    close(From);
    if (close(To) != 0) Fail("cannot copy the program");
    if (symlinkat(Name, FLevels.back(), Link) != 0) Fail("cannot make the link");
  }
  TDeepFolder(const TDeepFolder&) = delete;
  TDeepFolder& operator=(const TDeepFolder&) = delete;
  ~TDeepFolder() { Remove(); }

  // The deepest folder, open.
  int Deepest() const { return FLevels.back(); }

  void Remove() {
    if (FLevels.empty()) return;
    unlinkat(FLevels.back(), Link, 0);
    unlinkat(FLevels.back(), Name, 0);
    const std::string Level(200, 'd');
    for (std::size_t I = FLevels.size() - 1; I > 0; --I) {
      close(FLevels[I]);
      unlinkat(FLevels[I - 1], Level.c_str(), AT_REMOVEDIR);
    }
    close(FLevels[0]);
    rmdir(FBase.c_str());
    FLevels.clear();
  }

private:
  std::string FBase;
  std::vector<int> FLevels;
};

// Starts the copy in Folder by the name Run (./NAME) on a display with no
// server; its message must name the program Expected.
void NamedWithoutADisplay(const TDeepFolder& Folder, const char* Run, const char* Expected, const std::string& Case) {
  const int Deepest = Folder.Deepest();
  const int Errors = StartProgram(Run, [Deepest] {
    if (fchdir(Deepest) != 0) _exit(126);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    setenv("DISPLAY", ":99999", 1);
  });
  std::string Said;
  const int WaitStatus = WaitForTheEnd(Errors, Said, Case + ": the program went on");
  // AddressSanitizer's own warning that it cannot read so long a path, in that build.
  const std::string Warning = "WARNING: reading executable name failed";
  for (std::size_t At; (At = Said.find(Warning)) != std::string::npos;) {
    const std::size_t Start = Said.rfind('\n', At) == std::string::npos ? 0 : Said.rfind('\n', At) + 1;
    const std::size_t End = Said.find('\n', At);
    Said.erase(Start, End == std::string::npos ? std::string::npos : End - Start + 1);
  }
  const std::string Line = EndsWithOneLine(WaitStatus, Said, Case);
  const std::string Message = std::string(Expected) + ": cannot open display \":99999\"";
  if (Line != Message) Fail(Case + ": the message is \"" + Line + "\", expected \"" + Message + "\"");
}

}  // namespace

int LongPath(const char* Xvfb, const char* Path) {
  const std::string Copy = std::string("./") + TDeepFolder::Name;
  const std::string Link = std::string("./") + TDeepFolder::Link;
  {
    // Below PATH_MAX the system names the executable itself, not the link it
    // was started by, however long its path.
    TDeepFolder Folder(Path, 3000);
    Tidy = [&Folder] { Folder.Remove(); };
    NamedWithoutADisplay(Folder, Link.c_str(), TDeepFolder::Name, "a path of 3000 bytes, started by a link");
    Tidy = nullptr;
  }
  TDeepFolder Folder(Path, 5000);
  Tidy = [&Folder] { Folder.Remove(); };
  const int Deepest = Folder.Deepest();
  NamedWithoutADisplay(Folder, Copy.c_str(), TDeepFolder::Name, "a path of 5000 bytes");

  // On a display: the window's class names the program.
  Display* D = StartServer(Xvfb);
  const int Errors = StartProgram(Copy.c_str(), [Deepest] {
    if (fchdir(Deepest) != 0) _exit(126);
  });
  XWindowAttributes A;
  const Window W = TheWindowAsShown(D, A);
  XClassHint Class{};
  if (!XGetClassHint(D, W, &Class)) Fail("the window has no WM_CLASS");
  const std::string Instance = Class.res_name ? Class.res_name : "";
  const std::string ClassName = Class.res_class ? Class.res_class : "";
  XFree(Class.res_name);
  XFree(Class.res_class);
  if (Instance != TDeepFolder::Name || ClassName.empty())
    Fail("WM_CLASS is (\"" + Instance + "\", \"" + ClassName + "\"), expected (\"" + TDeepFolder::Name + "\", ...)");
  CloseEndsWithStatus0(D, W);
  close(Errors);
  XCloseDisplay(D);
  StopServer();
  Tidy = nullptr;
  std::printf("x11_driver: from a path beyond PATH_MAX the program is named %s\n", TDeepFolder::Name);
  return 0;
}

}  // namespace X11Driver
