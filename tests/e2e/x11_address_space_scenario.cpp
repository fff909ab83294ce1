// The program under limits on its address space: from the lowest its window
// starts under up to where the parallel loop's pool starts, the box that says
// the pool cannot start, and the window going on after it.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/x11_scenarios.h"
#include "tests/e2e/x11_session.h"

namespace X11Driver {

namespace {

// Starts PROGRAM under a limit of KiB on its address space.
int StartUnder(const char* Path, rlim_t KiB) {
  const rlimit Limit{KiB << 10, KiB << 10};
  return StartProgram(Path, [&Limit] {
    if (setrlimit(RLIMIT_AS, &Limit) != 0) _exit(126);
  });
}

// Whether the program shows its window and paints it under a limit of KiB.
// Where it does not, it must end, with status 1 after saying why or with the
// loader's 127 under a limit too low for the libraries: dying of a signal, or
// neither painting the window nor ending within 30 s, fails the test.
bool StartsUnder(Display* D, const char* Path, rlim_t KiB) {
  const std::string Case = std::to_string(KiB) + " KiB";
  const int Errors = StartUnder(Path, KiB);
  ProgramErrors = Errors;
  int WaitStatus = 0;
  bool Ended = false, Painted = false;
  WaitFor(
      [&] {
        if ((Ended = waitpid(Program, &WaitStatus, WNOHANG) == Program)) return true;
        // Painted once the log shows empty: before, the window shows what was under it.
        const Window W = Viewable(D, "Morvane");
        XWindowAttributes A;
        return Painted = W && XGetWindowAttributes(D, W, &A) && A.width == 635 * Scale && A.height == 299 * Scale &&
                         LowestTextRow(D, W) == -1;
      },
      30);
  if (Ended) {
    Program = -1;
    if (WIFSIGNALED(WaitStatus)) Fail(Case + ": the program died of signal " + std::to_string(WTERMSIG(WaitStatus)));
    if (WEXITSTATUS(WaitStatus) != 1 && WEXITSTATUS(WaitStatus) != 127)
      Fail(Case + ": exit status " + std::to_string(WEXITSTATUS(WaitStatus)) + " before the window was painted");
    close(Errors);
  } else {
    if (!Painted) Fail(Case + ": in 30 s the program neither painted its window nor ended");
    EndTheProgram(Errors);
  }
  ProgramErrors = -1;
  return Painted;
}

enum class TOutcome { NoStart, Box, Line };

// The processor time of each of the program's threads so far, in clock ticks,
// by thread id; empty once it has ended.
std::map<pid_t, long> ThreadTicks() {
  std::map<pid_t, long> Ticks;
  const std::string Tasks = "/proc/" + std::to_string(Program) + "/task";
  DIR* Folder = opendir(Tasks.c_str());
  if (!Folder) return Ticks;
  while (const dirent* Entry = readdir(Folder)) {
    if (Entry->d_name[0] == '.') continue;
    std::ifstream Stat(Tasks + "/" + Entry->d_name + "/stat");
    std::string Line;
    std::getline(Stat, Line);
    // After the name in parentheses: the state, then fields 4 to 13, then utime and stime.
    const std::size_t Name = Line.rfind(')');
    if (Name == std::string::npos) continue;
    std::istringstream Fields(Line.substr(Name + 1));
    std::string Field;
    long User = 0, System = 0;
    for (int I = 3; I <= 13 && Fields >> Field; ++I) {
    }
    if (Fields >> User >> System) Ticks[static_cast<pid_t>(std::atol(Entry->d_name))] = User + System;
  }
  closedir(Folder);
  return Ticks;
}

// Whether the pool's workers run the loop: at least two threads that were not
// there before each spent a twentieth of a second on the processor. Workers
// that were started and stopped again (the room they left was too little) do
// not count.
bool PoolRuns(const std::map<pid_t, long>& Before) {
  const long Twentieth = sysconf(_SC_CLK_TCK) / 20;
  int Running = 0;
  for (const auto& [Thread, Ticks] : ThreadTicks())
    if (!Before.contains(Thread) && Ticks >= Twentieth) ++Running;
  return Running >= 2;
}

// Under a limit of KiB: Alt+P brings a line, or the box that says the pool
// cannot start, which Return closes. With Again, Alt+P a second time must
// bring the box again: the reserve the box gave back is held again where it
// fits, so the pool has no more room than the first time. That is asked only
// well below the lowest limit the pool starts under: near it, the room the
// program leaves differs by a MiB or two from press to press, and a second
// Alt+P may start the pool (seen 1.3 MiB below it). After each the window
// takes Tab and paints it, and at last it closes with status 0. What the first
// Alt+P brought. Without WholeRun, once the pool's workers run the loop that
// is a line: the program is ended there, without the second or so of every
// processor that counting to the end takes (what a search of many limits
// needs).
TOutcome GoesOnAfterTheBox(Display* D, const char* Path, rlim_t KiB, bool WholeRun = true, bool Again = true) {
  const std::string Case = std::to_string(KiB) + " KiB";
  const int Errors = StartUnder(Path, KiB);
  ProgramErrors = Errors;
  XWindowAttributes A;
  std::string Why;
  const Window W = SettledWindow(D, A, Why);
  if (!W) {
    ProgramErrors = -1;
    EndTheProgram(Errors);
    return TOutcome::NoStart;
  }
  // A second time only after the box: the pool tries to start again. Once it
  // has started, another run would only count again.
  TOutcome First = TOutcome::Line;
  for (int Press = 0; Press < (Again ? 2 : 1) && (Press == 0 || First == TOutcome::Box); ++Press) {
    XSetInputFocus(D, W, RevertToParent, CurrentTime);
    const std::map<pid_t, long> Before = ThreadTicks();
    AltKey(D, XK_p);
    // The box lies over the log, and the window's picture holds the box's text
    // where it does: so the picture comes first, and the box is looked for
    // after it. A box mapped before the picture was taken is found then, and
    // its text is not taken for a line.
    Window Box = 0;
    bool Runs = false;
    if (!WaitFor(
            [&] {
              const bool Text = LowestTextRow(D, W) >= 0;
              return (Box = Viewable(D, "morvane")) != 0 || Text || !Alive() ||
                     (!WholeRun && (Runs = PoolRuns(Before)));
            },
            120))
      Fail(Case + ": Alt+p brought neither a line nor a box");
    if (!Alive()) Fail(Case + ": the program ended after Alt+p");
    if (Press == 0 && Box) First = TOutcome::Box;
    if (Press == 1 && !Box) Fail(Case + ": the second Alt+p started the pool that the first could not");
    if (Runs && !Box) {
      ProgramErrors = -1;
      EndTheProgram(Errors);
      std::printf("x11_driver: %llu KiB: the pool runs the loop (ended there)\n", static_cast<unsigned long long>(KiB));
      return TOutcome::Line;
    }
    if (Box) {
      // Its text painted, it is ready for the key.
      WaitFor([&] { return LowestTextRow(D, Box) >= 0; }, 10);
      XSetInputFocus(D, Box, RevertToParent, CurrentTime);
      Key(D, XK_Return);
      if (!WaitFor([&] { return Viewable(D, "morvane") == 0 || !Alive(); }, 30)) Fail(Case + ": Return left the box");
      ClosedBox = Box;
      if (!Alive()) Fail(Case + ": the program ended when its box was closed");
    }
    TabShowsTheFocus(D, W, A, Case);
  }
  CloseEndsWithStatus0(D, W);
  close(Errors);
  ProgramErrors = -1;
  std::printf("x11_driver: %llu KiB: %s, and the window went on\n", static_cast<unsigned long long>(KiB),
              First == TOutcome::Box ? "the box" : "a line");
  return First;
}

// Probes the program under each of Limits (KiB) side by side, each in a child
// of this driver with an X server of its own; what each brought, in order. A
// probe that fails has said why, and then this driver fails.
std::vector<TOutcome> SideBySide(const char* Xvfb, const std::vector<rlim_t>& Limits,
                                 const std::function<TOutcome(Display*, rlim_t)>& Probe) {
  std::vector<pid_t> Children;
  for (const rlim_t KiB : Limits) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t Child = fork();
    if (Child < 0) Fail("fork");
    if (Child == 0) {
      Display* D = StartServer(Xvfb);
      const TOutcome Outcome = Probe(D, KiB);
      XCloseDisplay(D);
      StopServer();
      std::fflush(stdout);
      _exit(10 + static_cast<int>(Outcome));
    }
    Children.push_back(Child);
  }
  std::vector<TOutcome> Outcomes;
  bool Failed = false;
  for (const pid_t Child : Children) {
    int WaitStatus = 0;
    waitpid(Child, &WaitStatus, 0);
    const int Code = WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : -1;
    Failed = Failed || Code < 10 || Code > 12;
    Outcomes.push_back(Code >= 10 && Code <= 12 ? static_cast<TOutcome>(Code - 10) : TOutcome::NoStart);
  }
  if (Failed) Fail("a probe failed (above)");
  return Outcomes;
}

// Probes at a time: the searches take as many rounds on any machine.
constexpr rlim_t ProbesAtOnce = 6;

// The lowest limit in (Low, High] under which Holds, Holds(High) and not
// Holds(Low) being known: each round probes ProbesAtOnce limits evenly spaced
// in between, side by side, and keeps the part between the highest that does
// not hold and the lowest that does.
rlim_t Lowest(rlim_t Low, rlim_t High, const std::function<std::vector<bool>(const std::vector<rlim_t>&)>& Holds) {
  while (High - Low > 1) {
    const rlim_t Count = std::min(ProbesAtOnce, High - Low - 1);
    std::vector<rlim_t> Limits;
    for (rlim_t I = 1; I <= Count; ++I) Limits.push_back(Low + (High - Low) * I / (Count + 1));
    const std::vector<bool> Held = Holds(Limits);
    // The lowest that holds, and the one below it.
    std::size_t I = 0;
    while (I < Limits.size() && !Held[I]) ++I;
    if (I > 0) Low = Limits[I - 1];
    if (I < Limits.size()) High = Limits[I];
  }
  return High;
}

}  // namespace

int AddressSpace(const char* Xvfb, const char* Path, rlim_t OnlyMiB) {
  const auto Box = [Path](Display* D, rlim_t KiB) { return GoesOnAfterTheBox(D, Path, KiB); };
  if (OnlyMiB > 0) {
    if (SideBySide(Xvfb, {OnlyMiB << 10}, Box)[0] == TOutcome::NoStart)
      Fail(std::to_string(OnlyMiB) + " MiB: the window did not start");
    return 0;
  }
  // The window's start, in MiB: the loader alone needs more than 32.
  const auto Starts = [&](const std::vector<rlim_t>& MiBs) {
    std::vector<rlim_t> KiBs;
    for (const rlim_t MiB : MiBs) KiBs.push_back(MiB << 10);
    const std::vector<TOutcome> Outcomes = SideBySide(Xvfb, KiBs, [Path](Display* D, rlim_t KiB) {
      return StartsUnder(D, Path, KiB) ? TOutcome::Line : TOutcome::NoStart;
    });
    std::vector<bool> Started;
    for (const TOutcome Outcome : Outcomes) Started.push_back(Outcome != TOutcome::NoStart);
    return Started;
  };
  const std::vector<bool> Ends = Starts({32, 1024});
  if (Ends[0]) Fail("the window started under 32 MiB");
  if (!Ends[1]) Fail("the window did not start under 1024 MiB");
  const auto NearProbe = [Path](Display* D, rlim_t KiB) { return GoesOnAfterTheBox(D, Path, KiB, false, true); };
  rlim_t First = 0, Top = 0;
  std::vector<TOutcome> Near;
  // A start that took more room than it needs (as further malloc arenas did,
  // before the program kept to one under a limit) makes the search end too
  // high, where the pool may start too: the search is made a second time
  // before the test is skipped for that.
  for (int Round = 1;; ++Round) {
    First = Lowest(32, 1024, Starts);
    std::printf("x11_driver: the window starts under %u MiB, not under %u\n", static_cast<unsigned>(First),
                static_cast<unsigned>(First - 1));
    // From there, where the window has the least room, and a little above, up
    // to where the pool surely starts: the box under the lower limits, and the
    // window going on after it; the pool's workers at the loop under the
    // highest (the whole run and the window after it come at the end, under
    // the lowest limit the pool starts under).
    Top = First + 64;
    Near = SideBySide(Xvfb, {First << 10, (First + 1) << 10, (First + 2) << 10, Top << 10}, NearProbe);
    // Where something took room beyond the stacks (glibc's further malloc
    // arenas, 64 MiB each, did before the program kept to one under a
    // limit), higher, up to a GiB above the window's.
    while (Near[3] != TOutcome::Line && Top < First + 1024) {
      std::printf("x11_driver: the pool did not start under %u MiB; trying %u\n", static_cast<unsigned>(Top),
                  static_cast<unsigned>(First + (Top - First) * 2));
      Top = First + (Top - First) * 2;
      Near[3] = SideBySide(Xvfb, {Top << 10}, NearProbe)[0];
    }
    if (Near[3] != TOutcome::Line) Fail("the pool did not start under " + std::to_string(Top) + " MiB");
    if (Near[0] != TOutcome::Line) break;
    if (Round == 2) {
      std::printf("x11_driver: skipped: the pool started wherever the window did\n");
      return 77;
    }
    std::printf("x11_driver: the pool started under %u MiB too; searching again\n", static_cast<unsigned>(First));
  }
  // Then, to the page, the lowest limit the pool starts under, where it leaves
  // the least; every limit tried on the way shows the box or a line.
  const rlim_t Low = Near[2] == TOutcome::Line ? (Near[1] == TOutcome::Line ? First : First + 1) : First + 2;
  const rlim_t High = Near[2] == TOutcome::Line ? Low + 1 : Top;
  const auto Search = [Path](Display* D, rlim_t KiB) { return GoesOnAfterTheBox(D, Path, KiB, false, false); };
  const rlim_t PoolPages = Lowest(Low << 8, High << 8, [&](const std::vector<rlim_t>& Pages) {
    std::vector<rlim_t> KiBs;
    for (const rlim_t Page : Pages) KiBs.push_back(Page << 2);
    std::vector<bool> Started;
    for (const TOutcome Outcome : SideBySide(Xvfb, KiBs, Search)) Started.push_back(Outcome == TOutcome::Line);
    return Started;
  });
  std::printf("x11_driver: the pool starts under %llu KiB\n", static_cast<unsigned long long>(PoolPages) << 2);
  // There, with the least room the pool starts in, the whole run: its line, and
  // the window going on. The address space's layout differs from start to
  // start, so the box is as right there now.
  SideBySide(Xvfb, {PoolPages << 2},
             [Path](Display* D, rlim_t KiB) { return GoesOnAfterTheBox(D, Path, KiB, true, false); });
  return 0;
}

}  // namespace X11Driver
