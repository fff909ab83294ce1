// A form window's styles and outer size, from the frame its form asks for.
#include "platform/gui/form.h"
#include "platform/gui/win32/win32_private.h"

namespace Win32Backend {

DWORD FormStyle(const TCustomForm& Form) {
  const TFormFrame Frame = Form.Frame();
  // With neither WS_CAPTION nor WS_POPUP the window would be an overlapped one, which the system
  // gives a title bar anyway.
  DWORD Style = WS_CLIPCHILDREN | (Frame.TitleBar ? WS_CAPTION : WS_POPUP);
  if (Frame.Sizeable) Style |= WS_THICKFRAME;
  if (Frame.SystemMenu) Style |= WS_SYSMENU;
  if (Frame.MinimizeButton) Style |= WS_MINIMIZEBOX;
  if (Frame.MaximizeButton) Style |= WS_MAXIMIZEBOX;
  return Style;
}

DWORD FormExStyle(const TCustomForm& Form) {
  const TFormFrame Frame = Form.Frame();
  DWORD ExStyle = WS_EX_CONTROLPARENT;
  if (Frame.DialogFrame) ExStyle |= WS_EX_DLGMODALFRAME;
  if (Frame.ToolWindow) ExStyle |= WS_EX_TOOLWINDOW;
  return ExStyle;
}

SIZE WindowSizeForClient(DWORD Style, DWORD ExStyle, int Width, int Height) {
  RECT R{0, 0, Width, Height};
  AdjustWindowRectEx(&R, Style, FALSE, ExStyle);
  // The frame grows outwards from a client area at the origin, so left and top are now negative or
  // zero: 300 x 200 with 8-pixel borders and a 31-pixel top gives -8, -31, 308, 208, thus 316 x
  // 239.
  return SIZE{R.right - R.left, R.bottom - R.top};
}

}  // namespace Win32Backend
