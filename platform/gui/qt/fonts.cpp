// Native fonts.
#include "platform/gui/qt/qt_private.h"

namespace QtBackend {

QFont ToQtFont(const TFont& Font) {
  QFont Q(ToQt(Font.Name));
  // A negative height is the character height in pixels.
  Q.setPixelSize(Font.Height < 0 ? -Font.Height : Font.Height);
  Q.setBold(Font.Style.Contains(fsBold));
  Q.setItalic(Font.Style.Contains(fsItalic));
  Q.setUnderline(Font.Style.Contains(fsUnderline));
  Q.setStrikeOut(Font.Style.Contains(fsStrikeOut));
  return Q;
}

}  // namespace QtBackend
