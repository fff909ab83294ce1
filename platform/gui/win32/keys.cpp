// The core's keyboard handling in the message loop: Tab, Enter and the
// accelerators go to their form before any control sees them, and the
// keyboard's use shows the keyboard cues, as the system's dialog manager does.
#include "platform/gui/form.h"
#include "platform/gui/win32/win32_private.h"

namespace {

TShiftState KeyShiftState(bool Alt) {
  TShiftState Shift;
  if (GetKeyState(VK_SHIFT) < 0) Shift.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) Shift.Include(ssCtrl);
  if (Alt) Shift.Include(ssAlt);
  return Shift;
}

bool FormKey(HWND Window, std::uint16_t Key, TShiftState Shift) {
  TCustomForm* Form = Win32Backend::FormFromHandle(Window);
  return Form && Form->NativeKey(Key, Shift);
}

char16_t UpperCase(char16_t C) {
  // CharUpperW takes a single character in the low word of its pointer argument.
  const auto Mapped = reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(C))));
  return static_cast<char16_t>(Mapped & 0xFFFF);
}

}  // namespace

namespace Win32Backend {

void ShowKeyboardCues(HWND Window, WORD Cues) {
  HWND Top = GetAncestor(Window, GA_ROOT);
  if (Top && FormFromHandle(Top)) SendMessageW(Top, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, Cues), 0);
}

bool PreTranslate(MSG& Msg) {
  switch (Msg.message) {
    case WM_SYSKEYDOWN:
      // Alt, alone or with a key, shows the access keys' underlines. F10 is a
      // system key without Alt.
      if (HIWORD(Msg.lParam) & KF_ALTDOWN) ShowKeyboardCues(Msg.hwnd, UISF_HIDEACCEL);
      return false;
    case WM_KEYDOWN:
      // The form's keys that make no character of their own. Space is the
      // focused button's: the native button clicks on it.
      if (Msg.wParam != VK_TAB && Msg.wParam != VK_RETURN) return false;
      return FormKey(Msg.hwnd, static_cast<std::uint16_t>(Msg.wParam), KeyShiftState(false));
    case WM_CHAR:
    case WM_SYSCHAR: {
      // Characters typed alone or with Alt, whether they came from the keyboard
      // through TranslateMessage or were sent as such: the form's accelerators.
      // Tab and Enter come as keys above, never as characters.
      const bool Alt = Msg.message == WM_SYSCHAR;
      if (Alt) ShowKeyboardCues(Msg.hwnd, UISF_HIDEACCEL);
      const char16_t Key = UpperCase(static_cast<char16_t>(Msg.wParam));
      return IsAcceleratorKey(Key) && FormKey(Msg.hwnd, Key, KeyShiftState(Alt));
    }
    default:
      return false;
  }
}

}  // namespace Win32Backend
