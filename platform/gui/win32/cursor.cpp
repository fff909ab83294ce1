// The busy cursor while a handler runs and the loop cannot set cursors.
#include "platform/gui/win32/win32_private.h"

namespace Backend {

void ShowBusyCursor(bool Busy) {
  static HCURSOR Before = nullptr;
  if (!Initialized()) return;
  if (Busy) {
    Before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return;
  }
  SetCursor(Before ? Before : LoadCursorW(nullptr, IDC_ARROW));
  // The window under the pointer sets its own cursor, as it would on the next
  // mouse move: the I-beam over a text box, say.
  POINT At{};
  if (!GetCursorPos(&At)) return;
  HWND Under = WindowFromPoint(At);
  if (!Under || GetWindowThreadProcessId(Under, nullptr) != GetCurrentThreadId()) return;
  const LRESULT Hit = SendMessageW(Under, WM_NCHITTEST, 0, MAKELPARAM(At.x, At.y));
  SendMessageW(Under, WM_SETCURSOR, reinterpret_cast<WPARAM>(Under), MAKELPARAM(Hit, WM_MOUSEMOVE));
}

}  // namespace Backend
