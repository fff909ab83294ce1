/*
 * Converts between UTF-16 code units and UTF-8, one code point at a time. Both directions go
 * through a 32-bit code point and replace what is ill-formed with U+FFFD instead of failing.
 */
#include "platform/rtl/unicode_string.h"

#include <ostream>

UnicodeString UnicodeString::FromUtf8(std::string_view S) {
  std::u16string Out;
  Out.reserve(S.size());
  std::size_t I = 0;
  while (I < S.size()) {
    const auto B = static_cast<unsigned char>(S[I]);
    char32_t C = 0;
    std::size_t Extra = 0;
    // The smallest code point that needs this length: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t Min = 0;
    if (B < 0x80) {
      C = B;
    } else if ((B & 0xE0) == 0xC0) {
      C = B & 0x1F, Extra = 1, Min = 0x80;
    } else if ((B & 0xF0) == 0xE0) {
      C = B & 0x0F, Extra = 2, Min = 0x800;
    } else if ((B & 0xF8) == 0xF0) {
      C = B & 0x07, Extra = 3, Min = 0x10000;
    } else {
      Out += u'\uFFFD';
      ++I;
      continue;
    }
    // J counts the bytes accepted, the lead included; J <= Extra afterwards means the sequence was
    // cut short.
    std::size_t J = 1;
    for (; J <= Extra && I + J < S.size(); ++J) {
      const auto T = static_cast<unsigned char>(S[I + J]);
      if ((T & 0xC0) != 0x80) break;
      C = (C << 6) | (T & 0x3F);
    }
    if (J <= Extra || C < Min || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) {
      Out += u'\uFFFD';
      // Skips only the accepted bytes: in E2 82 41 the first two become one U+FFFD and 41 is then
      // read as "A".
      I += J;
      continue;
    }
    I += J;
    if (C >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give
      // DE00.
      C -= 0x10000;
      Out += static_cast<char16_t>(0xD800 + (C >> 10));
      Out += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
    } else {
      Out += static_cast<char16_t>(C);
    }
  }
  return UnicodeString(std::move(Out));
}

std::string UnicodeString::ToUtf8() const {
  std::string Out;
  Out.reserve(FData.size());
  for (std::size_t I = 0; I < FData.size(); ++I) {
    char32_t C = FData[I];
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < FData.size() && FData[I + 1] >= 0xDC00 && FData[I + 1] <= 0xDFFF) {
      // The increment consumes the low surrogate, so the loop does not meet it again as an
      // unpaired one.
      C = 0x10000 + ((C - 0xD800) << 10) + (FData[++I] - 0xDC00);
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      C = 0xFFFD;  // an unpaired surrogate
    }
    if (C < 0x80) {
      Out += static_cast<char>(C);
    } else if (C < 0x800) {
      Out += static_cast<char>(0xC0 | (C >> 6));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
      // U+20AC splits into 2, 02 and 2C, written as E2 82 AC.
      Out += static_cast<char>(0xE0 | (C >> 12));
      Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
      Out += static_cast<char>(0xF0 | (C >> 18));
      Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
      Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return Out;
}

void PrintTo(const UnicodeString& S, std::ostream* Out) { *Out << '"' << S.ToUtf8() << '"'; }
