// UnicodeString::FromUtf8 on any bytes: text read from outside (file names,
// the system's files, arguments) arrives as UTF-8 that nobody has checked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/unicode_string.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/utf_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  const UnicodeString S = UnicodeString::FromUtf8(Input);
  const std::u16string& Text = S.Data();

  // A byte gives at most one code unit; four bytes give two.
  FUZZ_CHECK(Text.size() <= Size, "more code units than bytes");
  FUZZ_CHECK(FuzzReference::IsWellFormedUtf16(Text), "an unpaired surrogate in the result");

  // Every well-formed sequence decodes as the reference decodes it; every
  // ill-formed stretch becomes U+FFFD (one per sequence here, one per maximal
  // subpart in the reference: the two agree once runs of U+FFFD are made one).
  const FuzzReference::TUtf8Decoded Reference = FuzzReference::DecodeUtf8(Input);
  FUZZ_CHECK(FuzzReference::CollapseReplacements(Text) == FuzzReference::CollapseReplacements(Reference.Text),
             "decodes otherwise than the reference");

  // UTF-16 to UTF-8 and back is the identity on the (well-formed) result, and
  // well-formed input comes back byte for byte.
  const std::string Back = S.ToUtf8();
  FUZZ_CHECK(UnicodeString::FromUtf8(Back) == S, "UTF-16 -> UTF-8 -> UTF-16 changed the text");
  if (Reference.WellFormed) {
    FUZZ_CHECK(Text == Reference.Text, "well-formed input decoded otherwise than the reference");
    FUZZ_CHECK(Back == Input, "well-formed UTF-8 -> UTF-16 -> UTF-8 changed the bytes");
  } else {
    FUZZ_CHECK(Text.find(u'\uFFFD') != std::u16string::npos, "ill-formed input without U+FFFD");
  }
  return 0;
}
