// The window registry: every window the backend makes, by handle, so that a
// handle leads back to its peer and control.
#include <unordered_map>

#include "platform/gui/form.h"
#include "platform/gui/win32/win32_private.h"

namespace {

std::unordered_map<HWND, Win32Backend::TWindow*> Windows;

}  // namespace

namespace Win32Backend {

TWindow::~TWindow() { DestroyHandle(); }

void TWindow::Attach(HWND Handle) {
  FHandle = Handle;
  Windows[Handle] = this;
}

void TWindow::Detach() {
  if (!FHandle) return;
  Windows.erase(FHandle);
  FHandle = nullptr;
}

void TWindow::DestroyHandle() {
  // WM_NCDESTROY detaches; a handle that is gone already is only forgotten.
  if (FHandle && !DestroyWindow(FHandle)) Detach();
}

TWindow* WindowFromHandle(HWND Handle) {
  const auto At = Windows.find(Handle);
  return At == Windows.end() ? nullptr : At->second;
}

TCustomForm* FormFromHandle(HWND Handle) {
  if (!Handle) return nullptr;
  TWindow* Window = WindowFromHandle(Handle);
  if (!Window) Window = WindowFromHandle(GetAncestor(Handle, GA_ROOT));
  return Window ? GetParentForm(Window->Control()) : nullptr;
}

HWND HandleOf(const TControl& Control) {
  auto* Window = dynamic_cast<TWindow*>(Control.Peer());
  return Window ? Window->Handle() : nullptr;
}

}  // namespace Win32Backend
