#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

// The platform's string: UTF-16 code units, value semantics.
class UnicodeString {
public:
  UnicodeString() = default;
  UnicodeString(const char16_t* S) : FData(S ? S : u"") {}
  UnicodeString(std::u16string S) : FData(std::move(S)) {}
  UnicodeString(std::u16string_view S) : FData(S) {}

  // Converts from and to UTF-8; an ill-formed sequence becomes U+FFFD.
  static UnicodeString FromUtf8(std::string_view S);
  std::string ToUtf8() const;

  const char16_t* c_str() const { return FData.c_str(); }
  const std::u16string& Data() const { return FData; }
  std::size_t Length() const { return FData.size(); }
  bool IsEmpty() const { return FData.empty(); }

  UnicodeString& operator+=(const UnicodeString& S) {
    FData += S.FData;
    return *this;
  }
  friend UnicodeString operator+(UnicodeString L, const UnicodeString& R) { return L += R; }
  friend bool operator==(const UnicodeString&, const UnicodeString&) = default;

  // One argument of sprintf, checked against its conversion at run time.
  struct TFormatArg {
    enum class TKind { Signed, Unsigned, String } Kind;
    unsigned Bits = 0;  // width of an integer argument
    std::int64_t Signed = 0;
    std::uint64_t Unsigned = 0;
    std::u16string_view String;
  };

  // Replaces the content with Format, printf-style. Conversions: %d %i (signed 32-bit),
  // %u %x (unsigned 32-bit), the same with "ll" for 64 bits, %s (a string), %%.
  // Digits are plain: no padding, no grouping, a sign only for negative values.
  // Every other character is copied unchanged. Raises EConvertError for an unknown
  // conversion, an argument of another type or width, or a missing or extra argument.
  template <class... TArgs>
  UnicodeString& sprintf(const char16_t* Format, const TArgs&... Args) {
    const TFormatArg List[sizeof...(TArgs) + 1] = {MakeArg(Args)..., {}};
    FData = Formatted(Format, List, sizeof...(TArgs));
    return *this;
  }

private:
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t> &&
           !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>) static TFormatArg MakeArg(T V) {
    TFormatArg A{};
    A.Bits = sizeof(T) * 8;
    if constexpr (std::is_signed_v<T>) {
      A.Kind = TFormatArg::TKind::Signed;
      A.Signed = V;
    } else {
      A.Kind = TFormatArg::TKind::Unsigned;
      A.Unsigned = V;
    }
    return A;
  }
  static TFormatArg MakeArg(const UnicodeString& S) { return MakeArg(std::u16string_view(S.FData)); }
  static TFormatArg MakeArg(const char16_t* S) { return MakeArg(std::u16string_view(S ? S : u"")); }
  static TFormatArg MakeArg(std::u16string_view S) {
    TFormatArg A{};
    A.Kind = TFormatArg::TKind::String;
    A.String = S;
    return A;
  }

  static std::u16string Formatted(std::u16string_view Format, const TFormatArg* Args, std::size_t Count);

  std::u16string FData;
};

// Lets test frameworks print the string.
void PrintTo(const UnicodeString& S, std::ostream* Out);
