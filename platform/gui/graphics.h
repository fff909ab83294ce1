#pragma once

#include <cstdint>

#include "platform/rtl/set.h"
#include "platform/rtl/unicode_string.h"

// A colour: 0x00BBGGRR, or a system colour (top bit set, the low byte the
// system's colour index), resolved by the backend.
using TColor = std::int32_t;
constexpr TColor SystemColor(int Index) { return static_cast<TColor>(0x80000000u | static_cast<std::uint32_t>(Index)); }
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clBtnFace = SystemColor(15);

// The character set a font is asked for; the system's default is the one used.
enum class TFontCharset : std::uint8_t { Default = 1 };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

// A font description. Height < 0 is the character height in pixels (without
// internal leading), Height > 0 the cell height.
struct TFont {
  TFontCharset Charset = TFontCharset::Default;
  // Recorded only, from the window's description: text is drawn in the system's colours.
  TColor Color = clWindowText;
  int Height = -12;
  UnicodeString Name = u"Segoe UI";
  TFontStyles Style;
  friend bool operator==(const TFont&, const TFont&) = default;
};

struct TRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};
