// The native fonts for the core's, each made once and kept until Finalize.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/gui/win32/win32_private.h"
#include "platform/rtl/exception.h"

namespace {

std::vector<std::pair<TFont, HFONT>> Fonts;

}  // namespace

namespace Win32Backend {

// Equal fonts share one handle, found by a linear search. The cache keeps ownership: callers must
// not delete what they get, as later calls return it again.
HFONT FontFor(const TFont& Font) {
  for (const auto& [Known, Handle] : Fonts)
    if (Known == Font) return Handle;
  LOGFONTW Description{};
  Description.lfHeight = Font.Height;
  Description.lfWeight = Font.Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  Description.lfItalic = Font.Style.Contains(fsItalic);
  Description.lfUnderline = Font.Style.Contains(fsUnderline);
  Description.lfStrikeOut = Font.Style.Contains(fsStrikeOut);
  Description.lfCharSet = static_cast<BYTE>(Font.Charset);  // DEFAULT_CHARSET is 1
  Description.lfOutPrecision = OUT_DEFAULT_PRECIS;
  Description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  Description.lfQuality = DEFAULT_QUALITY;
  Description.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // The face name field holds LF_FACESIZE (32) characters with its terminator, so a 40-character
  // name is cut to 31. The zeroed structure supplies the ending null.
  const std::wstring Face = ToWide(Font.Name).substr(0, LF_FACESIZE - 1);
  std::copy(Face.begin(), Face.end(), Description.lfFaceName);
  HFONT Handle = CreateFontIndirectW(&Description);
  if (!Handle) throw Exception(u"Cannot create the font " + Font.Name);
  Fonts.emplace_back(Font, Handle);
  return Handle;
}

// Every handle FontFor returned is invalid after this. Clearing the list makes a later FontFor
// create its font anew.
void DeleteFonts() {
  for (const auto& Font : Fonts) DeleteObject(Font.second);
  Fonts.clear();
}

}  // namespace Win32Backend
