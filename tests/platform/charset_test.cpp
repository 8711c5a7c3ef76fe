/*
 * DecodeCharset turns bytes in a named charset into UTF-8, writing U+FFFD for each byte it cannot
 * decode. An unknown or malformed name returns false and leaves the output string untouched; zero
 * bytes are kept as data.
 */
#include "platform/charset.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(Charset, UndecodableBytesBecomeReplacementCharacters) {
  std::string text;
  ASSERT_TRUE(
      DecodeCharset("a\xff"
                    "b\xe2\x82",
                    "UTF-8", text));
  // 0xFF gives one replacement; the incomplete sequence 0xE2 0x82 at the end gives one for each of
  // its two bytes.
  EXPECT_EQ(text,
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(Charset, UnknownOrMalformedNamesAreRefused) {
  for (const char* name : {"", "no-such-charset", "UTF-8//TRANSLIT", "utf 8", "../UTF-8"}) {
    std::string text = "untouched";
    EXPECT_FALSE(DecodeCharset("abc", name, text)) << name;
    EXPECT_EQ(text, "untouched");
  }
}

TEST(Charset, ZeroBytesAreData) {
  std::string text;
  // The length of 4 is given so the zeros stay in the input: 'A' 0x00 reads as U+0041, and 0xE5
  // 0x00 as U+00E5, which is C3 A5 in UTF-8.
  ASSERT_TRUE(DecodeCharset(std::string_view("A\0\xe5\0", 4), "UTF-16LE", text));
  EXPECT_EQ(text, "A\xc3\xa5");
}

}  // namespace
