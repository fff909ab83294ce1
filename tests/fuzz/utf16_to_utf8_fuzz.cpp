// UnicodeString::ToUtf8 on any code units: what a native control or the user
// typed, unpaired surrogates included, on its way out as UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/unicode_string.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/utf_reference.h"

// The input is UTF-16LE code units; an odd last byte is ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::u16string Units(Size / 2, u'\0');
  for (std::size_t I = 0; I < Units.size(); ++I) Units[I] = static_cast<char16_t>(Data[2 * I] | (Data[2 * I + 1] << 8));
  const UnicodeString S(Units);
  const std::string Utf8 = S.ToUtf8();

  FUZZ_CHECK(Utf8.size() <= 3 * Units.size(), "more than three bytes per code unit");
  const FuzzReference::TUtf8Decoded Decoded = FuzzReference::DecodeUtf8(Utf8);
  FUZZ_CHECK(Decoded.WellFormed, "the UTF-8 is ill-formed");

  // The text comes back whole, each unpaired surrogate as U+FFFD; well-formed
  // UTF-16 -> UTF-8 -> UTF-16 is the identity.
  const std::u16string Expected = FuzzReference::ReplaceUnpairedSurrogates(Units);
  FUZZ_CHECK(Decoded.Text == Expected, "the reference reads other text from the UTF-8");
  FUZZ_CHECK(UnicodeString::FromUtf8(Utf8).Data() == Expected, "UTF-16 -> UTF-8 -> UTF-16 changed the text");
  return 0;
}
