/*
 * Checks a UTF-16 string class in two areas: printf-style formatting, where each argument's type
 * must agree with its conversion, and conversion to and from UTF-8. Accepted formats go through a
 * table of expected and actual strings; rejected ones must raise EConvertError. The UTF-8 tests
 * pin exact bytes as well as the round trip, and show how ill-formed input is replaced instead of
 * raising.
 */
#include "platform/rtl/unicode_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/rtl/exception.h"

namespace {

struct TFormatCase {
  const char* Name;
  UnicodeString Expected;
  UnicodeString Actual;
};

// Arguments keep their own integer types on the way to sprintf, which the type checks depend on:
// 255u arrives as unsigned, -7 as int.
UnicodeString Fmt(const char16_t* Format, auto... Args) {
  UnicodeString S;
  S.sprintf(Format, Args...);
  return S;
}

TEST(UnicodeStringFormat, WritesPlainDigitsAndCopiesEverythingElse) {
  using L = std::numeric_limits<std::int64_t>;
  // Every Actual is formatted while the array is built, so an exception from one row ends the test
  // before any row is compared. The most negative row matters because its magnitude,
  // 9223372036854775808, is one more than int64_t can hold.
  const TFormatCase Cases[] = {
      {"zeros", u"0 0", Fmt(u"%lld %u", std::int64_t{0}, std::uint32_t{0})},
      {"largest", u"9223372036854775807, 4294967295", Fmt(u"%lld, %u", L::max(), std::uint32_t{0xFFFFFFFF})},
      {"most negative", u"-9223372036854775808", Fmt(u"%lld", L::min())},
      {"no padding or grouping", u"[1000000][7]", Fmt(u"[%lld][%u]", std::int64_t{1000000}, std::uint32_t{7})},
      {"result line", u"Sequential For loop. Time (in milliseconds): 12, Primes found: 3001134",
       Fmt(u"Sequential For loop. Time (in milliseconds): %lld, Primes found: %u", std::int64_t{12},
           std::uint32_t{3001134})},
      {"non-ASCII around placeholders", u"é12ü→3001134€ 😀",
       Fmt(u"é%lldü→%u€ 😀", std::int64_t{12}, std::uint32_t{3001134})},
      {"percent sign", u"100% of 5", Fmt(u"100%% of %d", 5)},
      {"other conversions", u"-7 ff 18446744073709551615 abc",
       Fmt(u"%i %x %llu %s", -7, 255u, std::uint64_t{0xFFFFFFFFFFFFFFFF}, UnicodeString(u"abc"))},
      {"no placeholders", u"plain text", Fmt(u"plain text")},
      {"empty", u"", Fmt(u"")},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Expected, C.Actual) << C.Name;
}

TEST(UnicodeStringFormat, ReplacesEarlierContent) {
  UnicodeString S(u"old text");
  // The result is "5", not "old text5": sprintf assigns, it doesn't append.
  S.sprintf(u"%u", 5u);
  EXPECT_EQ(UnicodeString(u"5"), S);
}

TEST(UnicodeStringFormat, RejectsMismatchedOrMissingArguments) {
  UnicodeString S;
  EXPECT_THROW(S.sprintf(u"%lld", std::uint32_t{1}), EConvertError) << "32-bit unsigned for %lld";
  EXPECT_THROW(S.sprintf(u"%lld", 1), EConvertError) << "32-bit int for %lld";
  EXPECT_THROW(S.sprintf(u"%u", std::int64_t{1}), EConvertError) << "64-bit for %u";
  // Same width as %u expects, so size alone can't decide; signedness counts too.
  EXPECT_THROW(S.sprintf(u"%u", -1), EConvertError) << "signed for %u";
  EXPECT_THROW(S.sprintf(u"%d"), EConvertError) << "missing argument";
  EXPECT_THROW(S.sprintf(u"%d", 1, 2), EConvertError) << "extra argument";
  EXPECT_THROW(S.sprintf(u"%5d", 1), EConvertError) << "field width";
  EXPECT_THROW(S.sprintf(u"50%"), EConvertError) << "lone percent sign";
  EXPECT_THROW(S.sprintf(u"%s", 1), EConvertError) << "number for %s";
}

TEST(UnicodeString, Utf8RoundTripKeepsEveryPlane) {
  const UnicodeString S(u"Morvane é € 😀 \u4e2d");
  EXPECT_EQ(S, UnicodeString::FromUtf8(S.ToUtf8()));
  // Fixed bytes catch errors that cancel out when encoding and decoding are wrong in the same way.
  // The emoji, a surrogate pair in UTF-16, must become one four-byte sequence.
  EXPECT_EQ("Morvane \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xe4\xb8\xad", S.ToUtf8());
}

TEST(UnicodeString, IllFormedUtf8BecomesReplacementCharacters) {
  // The literal is split because b is a hex digit and would otherwise join the \xff escape.
  EXPECT_EQ(UnicodeString(u"a\uFFFDb"), UnicodeString::FromUtf8("a\xff"
                                                                "b"));
  EXPECT_EQ(UnicodeString(u"\uFFFD"), UnicodeString::FromUtf8("\xe2\x82"));      // cut short
  // Would decode to U+002F, which fits in one byte; the pair yields one replacement, not two.
  EXPECT_EQ(UnicodeString(u"\uFFFD"), UnicodeString::FromUtf8("\xc0\xaf"));      // overlong
  EXPECT_EQ(UnicodeString(u"\uFFFD"), UnicodeString::FromUtf8("\xed\xa0\x80"));  // a surrogate
}

}  // namespace
