// UnicodeString's printf-style formatting (sprintf), apart from the string
// itself: it raises EConvertError, an Exception, which holds a UnicodeString.
#include <cstdint>
#include <string>

#include "platform/rtl/exception.h"
#include "platform/rtl/unicode_string.h"

namespace {

// Digits come out lowest first and are copied back in reverse. Twenty places hold the largest
// 64-bit value in base 10, and the do loop makes zero print as "0".
void AppendDigits(std::u16string& Out, std::uint64_t V, unsigned Base) {
  char16_t Buffer[20];
  std::size_t N = 0;
  do {
    const auto Digit = static_cast<unsigned>(V % Base);
    Buffer[N++] = static_cast<char16_t>(Digit < 10 ? u'0' + Digit : u'a' + (Digit - 10));
    V /= Base;
  } while (V != 0);
  while (N > 0) Out += Buffer[--N];
}

// Quotes the whole format, not just the conversion that failed.
[[noreturn]] void Invalid(std::u16string_view Format) {
  throw EConvertError(UnicodeString(u"Format '") + UnicodeString(Format) + u"' invalid or incompatible with argument");
}

}  // namespace

// Walks Format once, taking the next argument at each conversion except %%. The result is built
// apart from the string, so sprintf leaves its content unchanged when this raises, and the string
// may be its own argument.
std::u16string UnicodeString::Formatted(std::u16string_view Format, const TFormatArg* Args, std::size_t Count) {
  std::u16string Out;
  Out.reserve(Format.size() + 16);
  std::size_t Next = 0;
  for (std::size_t I = 0; I < Format.size(); ++I) {
    if (Format[I] != u'%') {
      Out += Format[I];
      continue;
    }
    // Steps past the percent sign; one that ends the format is an error.
    if (++I == Format.size()) Invalid(Format);
    if (Format[I] == u'%') {
      Out += u'%';
      continue;
    }
    unsigned Bits = 32;
    if (Format.substr(I, 2) == u"ll") {
      Bits = 64;
      I += 2;
      if (I == Format.size()) Invalid(Format);
    }
    if (Next == Count) Invalid(Format);
    const TFormatArg& A = Args[Next++];
    switch (Format[I]) {
      case u'd':
      case u'i':
        if (A.Kind != TFormatArg::TKind::Signed || A.Bits != Bits) Invalid(Format);
        if (A.Signed < 0) Out += u'-';
        // The magnitude as unsigned, so that the most negative value needs no negation.
        AppendDigits(
            Out, A.Signed < 0 ? 0 - static_cast<std::uint64_t>(A.Signed) : static_cast<std::uint64_t>(A.Signed), 10);
        break;
      case u'u':
      case u'x':
        if (A.Kind != TFormatArg::TKind::Unsigned || A.Bits != Bits) Invalid(Format);
        AppendDigits(Out, A.Unsigned, Format[I] == u'u' ? 10 : 16);
        break;
      case u's':
        // Strings have no long form, so "%lls" is refused.
        if (A.Kind != TFormatArg::TKind::String || Bits != 32) Invalid(Format);
        Out += A.String;
        break;
      default:
        Invalid(Format);
    }
  }
  // An argument that no conversion used is an error too.
  if (Next != Count) Invalid(Format);
  return Out;
}
