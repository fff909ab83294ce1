// UnicodeString::sprintf with any format and up to three arguments of the kinds
// the program passes. The format is checked against the arguments at run time,
// so a format that does not fit them is a case to test, not undefined
// behaviour: the result must be exactly what the header's contract says, or
// EConvertError where it says so.
//
// The input: one byte whose low two bits are the number of arguments and whose
// third bit says that the format is the formatted string's own content (as in
// S.sprintf(S.c_str(), ...)); for each argument a byte that chooses its kind
// (below), then for a number 8 bytes, little-endian, cut to the kind's width,
// for a string a byte with its length in code units and those units, UTF-16LE;
// the rest is the format, UTF-16LE, up to its first NUL. Missing bytes read as 0.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/unicode_string.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

enum class TKind { Int32, UInt32, Int64, UInt64, Int16, String };
constexpr unsigned KindCount = 6;
constexpr std::size_t MaxArguments = 3;

struct TArgument {
  TKind Kind = TKind::Int32;
  std::int64_t Signed = 0;     // the value of a signed kind
  std::uint64_t Unsigned = 0;  // the value of an unsigned kind
  UnicodeString String;
};

class TInput {
public:
  TInput(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}
  std::uint8_t Byte() { return FPosition < FSize ? FData[FPosition++] : 0; }
  std::uint64_t Word() {
    std::uint64_t W = 0;
    for (unsigned I = 0; I < 8; ++I) W |= std::uint64_t{Byte()} << (8 * I);
    return W;
  }
  char16_t Unit() {
    const unsigned Low = Byte();
    const unsigned High = Byte();
    return static_cast<char16_t>(Low | High << 8);
  }
  std::u16string Units(std::size_t Count) {
    std::u16string S;
    for (std::size_t I = 0; I < Count; ++I) S += Unit();
    return S;
  }
  std::size_t Left() const { return FSize - FPosition; }

private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPosition = 0;
};

TArgument ReadArgument(TInput& In) {
  TArgument A;
  A.Kind = static_cast<TKind>(In.Byte() % KindCount);
  if (A.Kind == TKind::String) {
    A.String = UnicodeString(In.Units(In.Byte()));
    return A;
  }
  const std::uint64_t W = In.Word();
  switch (A.Kind) {
    case TKind::Int32:
      A.Signed = static_cast<std::int32_t>(W);
      break;
    case TKind::UInt32:
      A.Unsigned = static_cast<std::uint32_t>(W);
      break;
    case TKind::Int64:
      A.Signed = static_cast<std::int64_t>(W);
      break;
    case TKind::UInt64:
      A.Unsigned = W;
      break;
    case TKind::Int16:
      A.Signed = static_cast<std::int16_t>(W);
      break;
    case TKind::String:
      break;
  }
  return A;
}

template <class T>
void AppendNumber(std::u16string& Out, T Value, int Base) {
  char Buffer[24];
  const auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value, Base);
  FUZZ_CHECK(Error == std::errc(), "the reference could not write a number");
  for (const char* P = Buffer; P != End; ++P) Out += static_cast<char16_t>(*P);
}

// The result the contract gives, or nothing where it raises EConvertError:
// %d %i a signed and %u %x an unsigned 32-bit number, the same after "ll" for
// 64 bits, %s a string, %% a percent sign; each argument used exactly once.
std::optional<std::u16string> Expected(std::u16string_view Format, const std::vector<TArgument>& Arguments) {
  std::u16string Out;
  std::size_t Next = 0;
  for (std::size_t I = 0; I < Format.size(); ++I) {
    if (Format[I] != u'%') {
      Out += Format[I];
      continue;
    }
    std::u16string_view Conversion = Format.substr(I + 1);
    if (Conversion.starts_with(u'%')) {
      Out += u'%';
      ++I;
      continue;
    }
    const bool Long = Conversion.starts_with(u"ll");
    if (Long) Conversion.remove_prefix(2);
    if (Conversion.empty() || Next == Arguments.size()) return std::nullopt;
    I += Long ? 3 : 1;
    const TArgument& A = Arguments[Next++];
    const TKind SignedKind = Long ? TKind::Int64 : TKind::Int32;
    const TKind UnsignedKind = Long ? TKind::UInt64 : TKind::UInt32;
    switch (Conversion.front()) {
      case u'd':
      case u'i':
        if (A.Kind != SignedKind) return std::nullopt;
        AppendNumber(Out, A.Signed, 10);
        break;
      case u'u':
      case u'x':
        if (A.Kind != UnsignedKind) return std::nullopt;
        AppendNumber(Out, A.Unsigned, Conversion.front() == u'u' ? 10 : 16);
        break;
      case u's':
        if (A.Kind != TKind::String || Long) return std::nullopt;
        Out += A.String.Data();
        break;
      default:
        return std::nullopt;
    }
  }
  if (Next != Arguments.size()) return std::nullopt;
  return Out;
}

struct TCall {
  std::u16string Format;
  bool OwnFormat = false;
  std::vector<TArgument> Arguments;
};

// Compares what sprintf gave, its result or nothing where it raised
// EConvertError, with the contract. Out of the template below, which has an
// instance for every list of kinds.
void Compare(const TCall& Call, const std::optional<std::u16string>& Got) {
  const std::optional<std::u16string> Want = Expected(Call.Format.c_str(), Call.Arguments);
  if (!Got) {
    FUZZ_CHECK(!Want, "a format that fits its arguments was refused");
    return;
  }
  FUZZ_CHECK(Want, "a format that does not fit its arguments was accepted");
  FUZZ_CHECK(*Got == *Want, "the result is not what the contract gives");
}

// Calls sprintf with the call's arguments as C++ values of their kinds, and
// compares.
template <class... TArgs>
void Check(const TCall& Call, const TArgs&... Args) {
  const std::vector<TArgument>& Arguments = Call.Arguments;
  constexpr std::size_t Given = sizeof...(TArgs);
  if constexpr (Given < MaxArguments) {
    if (Given < Arguments.size()) {
      const TArgument& A = Arguments[Given];
      switch (A.Kind) {
        case TKind::Int32:
          return Check(Call, Args..., static_cast<std::int32_t>(A.Signed));
        case TKind::UInt32:
          return Check(Call, Args..., static_cast<std::uint32_t>(A.Unsigned));
        case TKind::Int64:
          return Check(Call, Args..., A.Signed);
        case TKind::UInt64:
          return Check(Call, Args..., A.Unsigned);
        case TKind::Int16:
          return Check(Call, Args..., static_cast<std::int16_t>(A.Signed));
        case TKind::String:
          return Check(Call, Args..., A.String);
      }
    }
  }
  UnicodeString S(Call.OwnFormat ? Call.Format : u"earlier content");
  std::optional<std::u16string> Got;
  try {
    S.sprintf(Call.OwnFormat ? S.c_str() : Call.Format.c_str(), Args...);
    Got = S.Data();
  } catch (const EConvertError&) {
  }
  Compare(Call, Got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TInput In(Data, Size);
  TCall Call;
  const std::uint8_t First = In.Byte();
  Call.OwnFormat = (First & 4u) != 0;
  Call.Arguments.resize(First & 3u);
  for (TArgument& A : Call.Arguments) A = ReadArgument(In);
  Call.Format = In.Units(In.Left() / 2);
  Check(Call);
  return 0;
}
