/*
 * Checks the text helpers: decimal and hexadecimal parsing that returns an empty optional instead
 * of a value on any stray character or overflow, percent decoding, trimming, ASCII-only case
 * handling, Format placeholders and exception class names.
 */
#include "rtl/text.h"

#include <gtest/gtest.h>

#include "rtl/exception.h"
#include "rtl/format.h"
#include "tests/fixtures/failures.h"

namespace {

TEST(Text, DecimalConversionsAcceptASignAndDigitsOnly) {
  struct {
    const char* text;
    std::optional<std::int32_t> value;
  } const cases[] = {
      {"0", 0},
      {"80", 80},
      {"-12", -12},
      {"+7", 7},
      {"0080", 80},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", {}},
      {"", {}},
      {" 1", {}},
      {"1 ", {}},
      {"0x10", {}},
      {"$10", {}},
      {"12a", {}},
      {"+", {}},
      {"-", {}},
      {"+-1", {}},
      {"1.0", {}},
  };
  // 2147483648 is one past INT32_MAX and "-2147483648" is INT32_MIN, so the table checks both
  // edges of the range.
  for (const auto& c : cases) EXPECT_EQ(TryStrToInt(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(TryStrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(TryStrToInt64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(StrToIntDef("x", 80), 80);
  EXPECT_EQ(StrToInt64Def("-1", 0), -1);
}

TEST(Text, StrToIntFailsWithTheConversionMessage) {
  ExpectFailure<EConvertError>([&] { StrToInt("1,2"); }, "'1,2' is not a valid integer value");
}

TEST(Text, HexadecimalNumbers) {
  EXPECT_EQ(TryHexToInt64("1A"), 26);
  EXPECT_EQ(TryHexToInt64("7fffffff"), 0x7fffffff);
  // Sixteen f digits exceed INT64_MAX, and a sign or space is no hex digit.
  EXPECT_EQ(TryHexToInt64("ffffffffffffffff"), std::nullopt);
  EXPECT_EQ(TryHexToInt64(""), std::nullopt);
  EXPECT_EQ(TryHexToInt64("-1"), std::nullopt);
  EXPECT_EQ(TryHexToInt64("1 "), std::nullopt);
}

TEST(Text, PercentEscapesBecomeTheirBytes) {
  EXPECT_EQ(PercentDecoded("hem%40lig%3a%2F%00x"), std::string("hem@lig:/\0x", 11));
  EXPECT_EQ(PercentDecoded("no escapes +"), "no escapes +");
  EXPECT_EQ(PercentDecoded("%e6%F8"), "\xe6\xf8");
  // A lone %, one digit, a non-hex digit or %% spoils the whole result.
  for (const char* broken : {"%", "a%4", "%4g", "%%41"}) EXPECT_EQ(PercentDecoded(broken), std::nullopt) << broken;
}

TEST(Text, TrimRemovesEveryCodeUpTo32) {
  // Codes 0 to 32 go from both ends, while blanks between words stay.
  EXPECT_EQ(Trim("\t\r\n \x01 a b \x1f "), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a \x7f"), "  a \x7f");  // 127 is no blank
  EXPECT_EQ(Trim(" \t "), "");
}

TEST(Text, CaseRulesAreAsciiOnly) {
  EXPECT_TRUE(SameText("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(SameText("\xc3\x85", "\xc3\xa5"));  // Å and å are not ASCII letters
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_EQ(UpperCase("keep-alive 1"), "KEEP-ALIVE 1");
  EXPECT_TRUE(StartsText("HTTP", "http://x"));
  EXPECT_TRUE(EndsText(".Example.com", "www.example.COM"));
  EXPECT_FALSE(EndsText("www.example.com", "example.com"));
  // "Transfer: gzip, " has 16 characters, so the match starts at index 16 despite its case.
  EXPECT_EQ(FindText("Transfer: gzip, CHUNKED", "chunked"), 16u);
  // The searched text comes first, so "chunke" cannot contain "chunked".
  EXPECT_FALSE(ContainsText("chunke", "chunked"));
}

TEST(Format, FillsPlaceholdersInOrder) {
  EXPECT_EQ(Format("%s egenskab uden for område", {"TProgressBar"}), "TProgressBar egenskab uden for område");
  EXPECT_EQ(Format("Socket Error # %d\r\n%s", {10061, "Connection refused."}),
            "Socket Error # 10061\r\nConnection refused.");
  // %.2d pads 6 to 06 and %.4d pads 994 to 0994.
  EXPECT_EQ(Format("%s, %.2d %s %.4d", {"Sun", 6, "Nov", 994}), "Sun, 06 Nov 0994");
  EXPECT_EQ(Format("Invalid Port Range (%d - %d)", {-5, 2}), "Invalid Port Range (-5 - 2)");
  // %% gives one percent sign, and a %s with no argument left prints nothing.
  EXPECT_EQ(Format("100%% of %s", {}), "100% of ");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

TEST(Exception, ClassNameIsTheDynamicClass) {
  // Seen through an Exception reference, ClassName still names EInOutError.
  const Exception& failure = EInOutError("x", 112);
  EXPECT_EQ(failure.ClassName(), "EInOutError");
  EXPECT_EQ(EConvertError("y").ClassName(), "EConvertError");
}

}  // namespace
