// The program's entry function. The command line is not read.
#include "entry/start_up.h"
#include "main_window/main_window.h"
#include "resources/main_icon.h"

#if defined(_WIN32)
#include <windows.h>
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
#else
int main()
#endif
{
  // The windows' icon as the platform's build gives it (resources/CMakeLists.txt).
  const int ExitStatus = StartUp<TfrmMain>(frmMain, MainIconPngs());
  // The forms, then the toolkit, go before the entry function returns: the
  // toolkit must not outlive it.
  Application->Finalize();
  return ExitStatus;
}
