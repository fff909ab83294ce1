#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reference UTF-8 and UTF-16 handling for the fuzz targets, written from the
// standard's table of well-formed byte sequences rather than from the
// platform's code, so that the two can be compared.
namespace FuzzReference {

inline bool IsHighSurrogate(char32_t C) { return C >= 0xD800 && C <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

struct TUtf8Decoded {
  std::u16string Text;
  bool WellFormed = true;
};

// Decodes S; each maximal subpart of an ill-formed sequence becomes one U+FFFD.
inline TUtf8Decoded DecodeUtf8(std::string_view S) {
  TUtf8Decoded Out;
  std::size_t I = 0;
  while (I < S.size()) {
    const auto B = static_cast<unsigned char>(S[I]);
    std::size_t Trail = 0;
    unsigned char Low = 0x80, High = 0xBF;  // the range of the second byte
    if (B <= 0x7F) {
      Out.Text += static_cast<char16_t>(B);
      ++I;
      continue;
    }
    if (B >= 0xC2 && B <= 0xDF) {
      Trail = 1;
    } else if (B == 0xE0) {
      Trail = 2, Low = 0xA0;
    } else if ((B >= 0xE1 && B <= 0xEC) || B == 0xEE || B == 0xEF) {
      Trail = 2;
    } else if (B == 0xED) {
      Trail = 2, High = 0x9F;
    } else if (B == 0xF0) {
      Trail = 3, Low = 0x90;
    } else if (B >= 0xF1 && B <= 0xF3) {
      Trail = 3;
    } else if (B == 0xF4) {
      Trail = 3, High = 0x8F;
    } else {
      Out.Text += u'\uFFFD';
      Out.WellFormed = false;
      ++I;
      continue;
    }
    std::size_t K = 1;
    for (; K <= Trail && I + K < S.size(); ++K) {
      const auto T = static_cast<unsigned char>(S[I + K]);
      const unsigned char Lo = K == 1 ? Low : 0x80, Hi = K == 1 ? High : 0xBF;
      if (T < Lo || T > Hi) break;
    }
    if (K <= Trail) {
      Out.Text += u'\uFFFD';
      Out.WellFormed = false;
      I += K;
      continue;
    }
    char32_t C = B & (Trail == 1 ? 0x1Fu : Trail == 2 ? 0x0Fu : 0x07u);
    for (K = 1; K <= Trail; ++K) C = (C << 6) | (static_cast<unsigned char>(S[I + K]) & 0x3Fu);
    if (C >= 0x10000) {
      Out.Text += static_cast<char16_t>(0xD800 + ((C - 0x10000) >> 10));
      Out.Text += static_cast<char16_t>(0xDC00 + ((C - 0x10000) & 0x3FF));
    } else {
      Out.Text += static_cast<char16_t>(C);
    }
    I += Trail + 1;
  }
  return Out;
}

// S with each surrogate that is not part of a pair replaced by U+FFFD.
inline std::u16string ReplaceUnpairedSurrogates(std::u16string_view S) {
  std::u16string Out(S);
  for (std::size_t I = 0; I < Out.size(); ++I) {
    if (IsHighSurrogate(Out[I]) && I + 1 < Out.size() && IsLowSurrogate(Out[I + 1])) {
      ++I;
    } else if (IsHighSurrogate(Out[I]) || IsLowSurrogate(Out[I])) {
      Out[I] = u'\uFFFD';
    }
  }
  return Out;
}

inline bool IsWellFormedUtf16(std::u16string_view S) { return ReplaceUnpairedSurrogates(S) == S; }

// S with each run of U+FFFD made one.
inline std::u16string CollapseReplacements(std::u16string_view S) {
  std::u16string Out;
  for (const char16_t C : S) {
    if (C == u'\uFFFD' && !Out.empty() && Out.back() == u'\uFFFD') continue;
    Out += C;
  }
  return Out;
}

}  // namespace FuzzReference
