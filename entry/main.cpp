// The program's entry function. The command line is not read.
#include "entry/start_up.h"
#include "main_window/main_window.h"

#if defined(_WIN32)
#include <windows.h>
// The windows' icon is the executable's icon group (resources/Morvane.rc): there
// are no pictures to hand over.
static const std::span<const TIconPng> ProgramIcon;
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
#else
#include "resources/main_icon.h"
static const std::span<const TIconPng> ProgramIcon = MainIconPngs();
int main()
#endif
{
  const int ExitStatus = StartUp<TfrmMain>(frmMain, ProgramIcon);
  // The forms, then the toolkit, go before the entry function returns: the
  // toolkit must not outlive it.
  Application->Finalize();
  return ExitStatus;
}
