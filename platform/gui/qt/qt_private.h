#pragma once

// What the Qt peers share: conversions at the toolkit's edge, the peer over a
// native widget, and the map from native widgets back to their controls.

#include <QFont>
#include <QString>
#include <QWidget>

#include <utility>

#include "platform/gui/control.h"

class TCustomForm;

namespace QtBackend {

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

// Registers Widget as Control's native object: its focus and keys are reported
// to the control's form.
void Attach(QWidget& Widget, TControl& Control);
void Detach(QWidget& Widget);
TControl* ControlOf(const QWidget* Widget);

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
