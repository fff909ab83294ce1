// The program's entry function. The command line is not read.
#include "entry/start_up.h"
#include "main_window/main_window.h"

#if defined(_WIN32)
#include <windows.h>
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
#else
int main()
#endif
{
  const int ExitStatus = StartUp<TfrmMain>(frmMain);
  // The forms, then the toolkit, go before the entry function returns: the
  // toolkit must not outlive it.
  Application->Finalize();
  return ExitStatus;
}
