#pragma once

// What the Qt backend's files share, by the file that defines it. The peers
// are form.cpp, button.cpp and memo.cpp (Backend::Create...Peer); each of the
// other files holds one concern of the backend, with the Win32 backend's file
// name where the concern is in both.

#include <QFont>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <utility>

#include "platform/gui/control.h"

class TCustomForm;

namespace QtBackend {

// ---- backend.cpp: the backend's start and end (Backend::Initialize, Initialized,
// Finalize, SetIcon).

// ---- text at the backend's edge (here).

inline QString ToQt(const UnicodeString& S) {
  return QString::fromUtf16(S.c_str(), static_cast<qsizetype>(S.Length()));
}
inline UnicodeString FromQt(const QString& S) {
  return UnicodeString(
      std::u16string_view(reinterpret_cast<const char16_t*>(S.utf16()), static_cast<std::size_t>(S.size())));
}
// Qt keeps line breaks as "\n"; the core as "\r\n".
inline QString ToQtText(const UnicodeString& S) {
  QString Q = ToQt(S);
  Q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return Q;
}
inline UnicodeString FromQtText(const QString& S) {
  QString Q = S;
  Q.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return FromQt(Q);
}

// ---- fonts.cpp: native fonts.

QFont ToQtFont(const TFont& Font);

// Qt draws the focus frame only after focus changes that it is told came from Tab or Backtab.
inline Qt::FocusReason ToQt(TFocusReason Reason) {
  switch (Reason) {
    case frTab:
      return Qt::TabFocusReason;
    case frBacktab:
      return Qt::BacktabFocusReason;
    case frOther:
      break;
  }
  return Qt::OtherFocusReason;
}

// ---- window_registry.cpp: the registry of native widgets.

// Registers Widget as Control's native object: its focus and keys are reported
// to the control's form (HookKeys).
void Attach(QWidget& Widget, TControl& Control);
void Detach(QWidget& Widget);
// The control of a registered widget, or null.
TControl* ControlOf(const QWidget* Widget);

// ---- keys.cpp: the core's keys, before the widgets see them.

// The hook that gives a registered widget's keys and focus changes to its
// form; made by Initialize, destroyed by Finalize.
void CreateKeyHook();
void DestroyKeyHook();
void HookKeys(QWidget& Widget);

// ---- loop.cpp: the message loop (Backend::RunLoop, Quit, ForgetQuit).

// Whether the message loop has run: until then the toolkit is still starting.
bool LoopHasRun();

// ---- error_box.cpp: the error box (Backend::ShowErrorBox).

// Address space held back for the error box. Under a limit on the address
// space (ulimit -v), work that fails for want of it, a thread pool whose stacks
// cannot all be mapped say, leaves the toolkit too little to show the box and
// to go on after it: measured, the box takes 1.5 MiB at its peak and keeps 1.4
// MiB of it once closed. So this much is held from before the toolkit starts,
// given back while a box is shown, and held again after it where it fits.
inline constexpr std::size_t BoxReserveBytes = std::size_t{4} << 20;
// Where the reserve starts, or null while it is not held.
extern void* BoxReserve;
void HoldBoxReserve();
void ReleaseBoxReserve();

// ---- cursor.cpp: the busy cursor (Backend::ShowBusyCursor).

// ---- the peers' frame (here).

// What every Qt peer is: the owner of one native widget.
class TWidgetOwner {
public:
  virtual QWidget& NativeWidget() = 0;

protected:
  ~TWidgetOwner() = default;
};

// The native widget of a control, or null while it has none.
inline QWidget* WidgetOf(const TControl& Control) {
  auto* Owner = dynamic_cast<TWidgetOwner*>(Control.Peer());
  return Owner ? &Owner->NativeWidget() : nullptr;
}

// A peer over a native widget of class TWidget, made inside the parent peer's
// widget (none for a form's): registered as the control's, in its font, taking
// the keyboard focus, placed and shown as the core says. TBase is TControlPeer
// or one of its kinds.
template <class TWidget, class TBase = TControlPeer>
class TWidgetPeer : public TBase, public TWidgetOwner {
public:
  template <class... TArgs>
  TWidgetPeer(TControl& Control, TControlPeer* Parent, TArgs&&... Args) : FWidget(std::forward<TArgs>(Args)...) {
    if (auto* Owner = dynamic_cast<TWidgetOwner*>(Parent)) FWidget.setParent(&Owner->NativeWidget());
    Attach(FWidget, Control);
    FWidget.setFont(ToQtFont(Control.Font()));
    FWidget.setFocusPolicy(Qt::StrongFocus);
  }
  ~TWidgetPeer() override { Detach(FWidget); }

  QWidget& NativeWidget() override { return FWidget; }
  void SetBounds(const TRect& R) override { FWidget.setGeometry(R.Left, R.Top, R.Width, R.Height); }
  void SetCaption(const UnicodeString&) override {}
  void SetVisible(bool Visible) override { FWidget.setVisible(Visible); }
  void SetFocus(TFocusReason Reason) override { FWidget.setFocus(ToQt(Reason)); }

protected:
  TWidget FWidget;
};

}  // namespace QtBackend
