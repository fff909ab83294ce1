#pragma once

// What the Qt peers share: conversions at the toolkit's edge, the map from
// native widgets back to their controls, and the keyboard hook.

#include <QFont>
#include <QString>
#include <QWidget>

#include "platform/gui/control.h"

class TCustomForm;

namespace QtBackend {

inline QString ToQt(const UnicodeString& S) {
  return QString::fromUtf16(S.c_str(), static_cast<qsizetype>(S.Length()));
}
inline UnicodeString FromQt(const QString& S) {
  return UnicodeString(std::u16string_view(reinterpret_cast<const char16_t*>(S.utf16()), static_cast<std::size_t>(S.size())));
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
    case frTab: return Qt::TabFocusReason;
    case frBacktab: return Qt::BacktabFocusReason;
    case frOther: break;
  }
  return Qt::OtherFocusReason;
}

// Registers Widget as Control's native object: its focus and keys are reported
// to the control's form.
void Attach(QWidget& Widget, TControl& Control);
void Detach(QWidget& Widget);
TControl* ControlOf(const QWidget* Widget);
QWidget* WidgetOf(const TControl& Control);

}  // namespace QtBackend
