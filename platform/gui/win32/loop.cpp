// The message loop, and how it ends.
#include "platform/gui/win32/win32_private.h"

namespace {

bool IsQuitRequested = false;

}  // namespace

namespace Win32Backend {

void HandleQueuedMessage(MSG& Msg) {
  if (PreTranslate(Msg)) return;
  TranslateMessage(&Msg);
  DispatchMessageW(&Msg);
}

void ClearQuitRequest() { IsQuitRequested = false; }

}  // namespace Win32Backend

namespace Backend {

void RunLoop() {
  MSG Msg;
  while (!IsQuitRequested) {
    const BOOL Result = GetMessageW(&Msg, nullptr, 0, 0);
    if (Result == -1) Win32Backend::RaiseLastError(u"The message loop failed");
    if (Result == 0) break;
    Win32Backend::HandleQueuedMessage(Msg);
  }
  IsQuitRequested = false;
}

void Quit() {
  IsQuitRequested = true;
  PostQuitMessage(0);
}

void ForgetQuit() {
  IsQuitRequested = false;
  // The thread's quit message too, which would end the next loop once the
  // messages before it are handled.
  MSG Msg;
  while (PeekMessageW(&Msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

}  // namespace Backend
