// The Win32 message loop between the application's lives in one process: a
// quit that no loop ended on (the thread's WM_QUIT still queued) is dropped by
// the reset, so that the next life's loop runs until its own Terminate.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "platform/gui/application.h"
#include "platform/gui/application_testing.h"

namespace {

// Terminates the application from within its loop, noting that it did: a loop
// that an older quit ended returns before this fires. A timer's message comes
// only once the queue holds nothing else, the thread's quit included.
bool TimerTerminated = false;
void CALLBACK TerminateFromTheLoop(HWND, UINT, UINT_PTR Timer, DWORD) {
  KillTimer(nullptr, Timer);
  TimerTerminated = true;
  Application->Terminate();
}

// Runs the application's loop (it has no main form) until the timer
// terminates it; whether the timer was what ended it.
bool RunsUntilItsOwnTerminate() {
  TimerTerminated = false;
  const UINT_PTR Timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &TerminateFromTheLoop);
  if (Timer == 0) return false;
  Application->Run();
  KillTimer(nullptr, Timer);
  return TimerTerminated;
}

TEST(Win32Loop, ResetDropsTheQuitThatNoLoopEndedOn) {
  struct TCase {
    const char* Name;
    std::function<void()> LastLife;
  };
  const TCase Cases[] = {
      {"a terminate with no loop running", [] { Application->Terminate(); }},
      {"two of them",
       [] {
         Application->Terminate();
         Application->Terminate();
       }},
      {"a loop ended by its own terminate", [] { EXPECT_TRUE(RunsUntilItsOwnTerminate()); }},
      {"a quit posted by the thread itself", [] { PostQuitMessage(0); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.LastLife();
    TApplicationTesting::Reset(*Application);
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(RunsUntilItsOwnTerminate()) << "the next life's loop ended on the last life's quit";
    TApplicationTesting::Reset(*Application);
  }
}

}  // namespace
