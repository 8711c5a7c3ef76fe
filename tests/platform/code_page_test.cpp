/*
 * Checks the conversions between code points, UTF-8 and UTF-16, and the storing of UTF-16 as
 * little-endian bytes.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace platform;

namespace {

TEST(CodePage, CodePointsAboveTheBasicPlaneTakeASurrogatePair) {
  std::u16string text;
  for (const char32_t codePoint : {U'A', U'\u00E5', U'\U0001F600', U'\U0010FFFF'}) {
    AppendUtf16(text, codePoint);
  }
  // U+1F600 minus 0x10000 is 0xF600: its high ten bits, 0x3D, plus 0xD800 give 0xD83D, and its low
  // ten, 0x200, plus 0xDC00 give 0xDE00. U+10FFFF, the highest code point, gives 0xDBFF 0xDFFF.
  EXPECT_EQ(text, (std::u16string{0x0041, 0x00E5, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF}));
  EXPECT_EQ(Utf8ToUtf16("A\xC3\xA5\xF0\x9F\x98\x80"), (std::u16string{0x0041, 0x00E5, 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(text), "A\xC3\xA5\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
}

TEST(CodePage, Utf16IsStoredLowByteFirst) {
  const std::u16string text{0x0041, 0x00E5, 0xD83D, 0xDE00};
  const std::vector<std::uint8_t> bytes{0x41, 0x00, 0xE5, 0x00, 0x3D, 0xD8, 0x00, 0xDE};
  EXPECT_EQ(Utf16ToLittleEndian(text), bytes);
  EXPECT_EQ(LittleEndianToUtf16(bytes), text);
  // A trailing odd byte is dropped rather than read as half a code unit.
  const std::vector<std::uint8_t> oddLength{0x41, 0x00, 0x42};  // the odd last byte is no unit
  EXPECT_EQ(LittleEndianToUtf16(oddLength), u"A");
}

}  // namespace
