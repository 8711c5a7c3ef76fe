/*
 * Checks ReadHiveKey, which parses the text of a Wine registry file and returns one key as a
 * HiveKey with Exists, Values and Find. The value tests wrap each case's lines in a header and a
 * section for kKey, then compare the type and raw bytes of the value named Navn. StringBytes
 * builds the expected string data as UTF-16LE with a terminator. The key tests vary the header and
 * section lines to show when the key counts as present, and the last tests cover repeated
 * sections, wrapped hex lines, and values outside any key.
 */
#include "platform/registry_hive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/fixtures/case_name.h"

using namespace platform;

namespace {

constexpr const char* kHeader =
    "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";
// Sections in the hive write this key with doubled backslashes, which ReadHiveKey must match
// against this single-backslash name.
constexpr const char* kKey = "Software\\KORVEL\\Program";

// The bytes a string value holds: UTF-16LE units and one 0 unit.
std::vector<std::uint8_t> StringBytes(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t unit : text) {
    // Each unit is stored low byte first, so u"A" gives 41 00 and the terminator adds 00 00.
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// valueLines follow the section line that the test builds; type and data are what Find must report
// for Navn.
struct ValueCase {
  const char* name;
  std::string valueLines;  // lines after "[Software\\KORVEL\\Program]"
  DWORD type;
  std::vector<std::uint8_t> data;
};

void PrintTo(const ValueCase& valueCase, std::ostream* out) { *out << valueCase.name; }

class HiveValueTest : public testing::TestWithParam<ValueCase> {};

// Strings take C-style escapes. \x reads up to four hex digits, so "\x00C5f" is U+00C5 then 'f',
// and with no digit it is just 'x'. Octal reads up to three digits and stops at 8, so "\1014\7" is
// 'A', '4', then 7. Any other escaped character stands for itself, raw UTF-8 is decoded to UTF-16
// with surrogates above the basic plane, and invalid bytes are dropped.
TEST_P(HiveValueTest, ReadsTheValueAsWineStoredIt) {
  const ValueCase& c = GetParam();
  // The section line carries a number after the bracket and is followed by a #time line, as
  // sections in a hive are written.
  const std::string hive = std::string(kHeader) +
                           "\n[Software\\\\KORVEL\\\\Program] 1700000000\n#time=1da1747c66d0000\n" +
                           c.valueLines;
  const HiveKey key = ReadHiveKey(hive, kKey);
  ASSERT_TRUE(key.Exists);
  // Find matches the name without regard to case, as "LaterLineReplaces" shows with NAVN.
  const HiveValue* value = key.Find(u"Navn");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Type, c.type);
  EXPECT_EQ(value->Data, c.data);
}

// Expected bytes for "HexWrapped", whose hex(1) line lists only the path's UTF-16LE bytes; hex
// data is kept as given, with no terminator added.
const std::vector<std::uint8_t> kHex1Bytes = [] {
  auto bytes = StringBytes(u"C:\\Apps\\Prog\\prog.exe");
  bytes.resize(bytes.size() - 2);  // written without its terminator
  return bytes;
}();

// dword: skips blanks and an 0x and reads up to the first non-hex character, with no digits giving
// 0. It keeps the low 32 bits, so -2 is fe ff ff ff and 100000002 is 2, and it gives ffffffff past
// 64 bits. hex(n) reads n in hex, so b is REG_QWORD. A malformed type, a byte above ff, an unknown
// tag, or an unclosed string leaves the value as REG_NONE with no data.
INSTANTIATE_TEST_SUITE_P(
    Forms, HiveValueTest,
    testing::Values(
        ValueCase{"String", "\"Navn\"=\"C:\\\\Apps\\\\Prog\\\\prog.exe\"\n", REG_SZ,
                  StringBytes(u"C:\\Apps\\Prog\\prog.exe")},
        ValueCase{"StrPrefix", "\"Navn\"=str:\"abc\"\n", REG_SZ, StringBytes(u"abc")},
        ValueCase{"Expandable", "\"Navn\"=str(2):\"%ProgramFiles%\\\\Prog\\\\prog.exe\"\n", REG_EXPAND_SZ,
                  StringBytes(u"%ProgramFiles%\\Prog\\prog.exe")},
        ValueCase{"MultiString", "\"Navn\"=str(7):\"a\\0b\\0\"\n", REG_MULTI_SZ,
                  StringBytes(std::u16string(u"a\0b\0", 4))},
        ValueCase{"EmbeddedNul", "\"Navn\"=\"C:\\\\Apps\\\\Prog\\\\prog.exe\\0gammel\"\n", REG_SZ,
                  StringBytes(std::u16string(u"C:\\Apps\\Prog\\prog.exe\0gammel", 28))},
        ValueCase{"NulBeforeDigit", "\"Navn\"=\"x\\0002\"\n", REG_SZ,
                  StringBytes(std::u16string(u"x\0"
                                             u"2",
                                             3))},
        ValueCase{"HexEscapeFourDigits", "\"Navn\"=\"C:\\\\\\x00c5ben\"\n", REG_SZ,
                  StringBytes(u"C:\\\u00c5ben")},
        ValueCase{"HexEscapeShort", "\"Navn\"=\"Pr\\xf8g\"\n", REG_SZ, StringBytes(u"Pr\u00f8g")},
        ValueCase{"RawUtf8", "\"Navn\"=\"Pr\xc3\xb8g\"\n", REG_SZ, StringBytes(u"Pr\u00f8g")},
        ValueCase{"RawUtf8AboveTheBasicPlane", "\"Navn\"=\"a\xf0\x9f\x98\x80\"\n", REG_SZ,
                  StringBytes(u"a\U0001F600")},
        ValueCase{"InvalidUtf8Dropped",
                  "\"Navn\"=\"a\xff"
                  "b\"\n",
                  REG_SZ, StringBytes(u"ab")},
        ValueCase{"ControlEscapes", "\"Navn\"=\"\\a\\t\\n\\r\\e\\q\\\"\"\n", REG_SZ,
                  StringBytes(u"\a\t\n\r\x1Bq\"")},
        ValueCase{"EveryLetterEscape", "\"Navn\"=\"\\a\\b\\e\\f\\n\\r\\t\\v\"\n", REG_SZ,
                  StringBytes(u"\a\b\x1B\f\n\r\t\v")},
        ValueCase{"OtherCharactersEscapeThemselves", "\"Navn\"=\"\\A\\[\\]\\\\\\u\\8\\\xc3\xb8\"\n", REG_SZ,
                  StringBytes(u"A[]\\u8\u00f8")},
        ValueCase{"HexEscapeWithoutDigitsIsTheLetter", "\"Navn\"=\"\\xg\"\n", REG_SZ, StringBytes(u"xg")},
        ValueCase{"HexEscapeTakesFourDigitsAtMost", "\"Navn\"=\"\\x00C5f\"\n", REG_SZ,
                  StringBytes(u"\u00c5f")},
        ValueCase{"OctalEscapeTakesThreeDigitsAtMost", "\"Navn\"=\"\\1014\\7\"\n", REG_SZ,
                  StringBytes(u"A4\a")},
        ValueCase{"OctalEscapeStopsAtAnEight", "\"Navn\"=\"\\18\"\n", REG_SZ,
                  StringBytes(u"\x01"
                              u"8")},
        ValueCase{"BackslashEndsTheLine", "\"Navn\"=\"abc\\\n", REG_NONE, {}},
        ValueCase{"TextAfterQuoteIgnored", "\"Navn\"=\"abc\" trailing\n", REG_SZ, StringBytes(u"abc")},
        ValueCase{"Dword", "\"Navn\"=dword:0000002a\n", REG_DWORD, {0x2a, 0, 0, 0}},
        ValueCase{"DwordLenient", "\"Navn\"=dword:  0x1F zz\n", REG_DWORD, {0x1f, 0, 0, 0}},
        ValueCase{"DwordNoDigits", "\"Navn\"=dword:zz\n", REG_DWORD, {0, 0, 0, 0}},
        ValueCase{"DwordNegative", "\"Navn\"=dword:-2\n", REG_DWORD, {0xfe, 0xff, 0xff, 0xff}},
        ValueCase{"DwordKeepsTheLow32Bits", "\"Navn\"=dword:100000002\n", REG_DWORD, {2, 0, 0, 0}},
        ValueCase{"DwordBeyond64BitsIsTheLargest",
                  "\"Navn\"=dword:123456789abcdef01\n",
                  REG_DWORD,
                  {0xff, 0xff, 0xff, 0xff}},
        ValueCase{"DwordBeyond64BitsIsTheLargestWhateverItsSign",
                  "\"Navn\"=dword:-123456789abcdef01\n",
                  REG_DWORD,
                  {0xff, 0xff, 0xff, 0xff}},
        ValueCase{"Binary", "\"Navn\"=hex:01 , 02,ff\n", REG_BINARY, {0x01, 0x02, 0xff}},
        ValueCase{"HexWrapped",
                  "\"Navn\"=hex(1):43,00,3a,00,5c,00,41,00,70,00,70,00,73,00,5c,00,50,00,72,00,6f,\\\n"
                  "  00,67,00,5c,00,70,00,72,00,6f,00,67,00,2e,00,65,00,78,00,65,00\n",
                  REG_SZ, kHex1Bytes},
        ValueCase{"HexEmpty", "\"Navn\"=hex(1):\n", REG_SZ, {}},
        ValueCase{"HexTypeNumberIsHex",
                  "\"Navn\"=hex(b):01,00,00,00,00,00,00,00\n",
                  REG_QWORD,
                  {1, 0, 0, 0, 0, 0, 0, 0}},
        ValueCase{"HexTypeUpperCase",
                  "\"Navn\"=hex(B):01,00,00,00,00,00,00,00\n",
                  REG_QWORD,
                  {1, 0, 0, 0, 0, 0, 0, 0}},
        ValueCase{"BackslashOnLastLineContinuesNothing", "\"Navn\"=hex:01,02,\\\n", REG_BINARY, {0x01, 0x02}},
        ValueCase{"HexTypeNotHex", "\"Navn\"=hex(zz):41,00\n", REG_NONE, {}},
        ValueCase{"HexTypeMissing", "\"Navn\"=hex():41,00\n", REG_NONE, {}},
        ValueCase{"HexTypeBlankBefore", "\"Navn\"=hex( 1):41,00\n", REG_NONE, {}},
        ValueCase{"HexTypeBlankAfter", "\"Navn\"=hex(1 ):41,00\n", REG_NONE, {}},
        ValueCase{"HexTypeTextAfter", "\"Navn\"=hex(1)x):41,00\n", REG_NONE, {}},
        ValueCase{"HexTypeBeyondAType", "\"Navn\"=hex(100000001):41,00\n", REG_NONE, {}},
        ValueCase{"HexTypeWithoutColon", "\"Navn\"=hex(1)41,00\n", REG_NONE, {}},
        ValueCase{"HexByteTooLarge", "\"Navn\"=hex:100\n", REG_NONE, {}},
        ValueCase{"HexNotHex", "\"Navn\"=hex:1g\n", REG_NONE, {}},
        ValueCase{"UnknownTag", "\"Navn\"=foo:bar\n", REG_NONE, {}},
        ValueCase{"StringNotClosed", "\"Navn\"=\"abc\n", REG_NONE, {}},
        ValueCase{"BlanksAroundEquals", "\"Navn\" =\t\"abc\"\n", REG_SZ, StringBytes(u"abc")},
        ValueCase{"LaterLineReplaces", "\"Navn\"=\"first\"\n\"NAVN\"=\"second\"\n", REG_SZ,
                  StringBytes(u"second")},
        ValueCase{"CrLfLines", "\"Navn\"=\"abc\"\r\n", REG_SZ, StringBytes(u"abc")}),
    CaseName<ValueCase>);

// hive is the whole file text; exists is what ReadHiveKey must report for kKey.
struct KeyCase {
  const char* name;
  std::string hive;
  bool exists;
};

void PrintTo(const KeyCase& keyCase, std::ostream* out) { *out << keyCase.name; }

class HiveKeyTest : public testing::TestWithParam<KeyCase> {};

// The key counts as present through its own section or a subkey's, matched without regard to case.
// The header line must be exactly the version line, where a CR before the newline passes but a
// trailing space does not, and an architecture line, if any, must be win64 or win32 here.
TEST_P(HiveKeyTest, FindsTheKeyOnlyWhereWineWould) {
  EXPECT_EQ(ReadHiveKey(GetParam().hive, kKey).Exists, GetParam().exists);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HiveKeyTest,
    testing::Values(
        KeyCase{"Exact", std::string(kHeader) + "[Software\\\\KORVEL\\\\Program] 1\n", true},
        KeyCase{"OtherLetterCase", std::string(kHeader) + "[software\\\\korvel\\\\PROGRAM]\n", true},
        KeyCase{"OnlyThroughASubkey", std::string(kHeader) + "[Software\\\\KORVEL\\\\Program\\\\Sub] 1\n",
                true},
        KeyCase{"SingleBackslashesAreNoSeparators", std::string(kHeader) + "[Software\\KORVEL\\Program]\n",
                false},
        KeyCase{"OtherKey", std::string(kHeader) + "[Software\\\\KORVEL\\\\Programs]\n", false},
        KeyCase{"NoHeader", "[Software\\\\KORVEL\\\\Program]\n", false},
        KeyCase{"HeaderWithTrailingSpace", "WINE REGISTRY Version 2 \n[Software\\\\KORVEL\\\\Program]\n",
                false},
        KeyCase{"CrLfHeader", "WINE REGISTRY Version 2\r\n[Software\\\\KORVEL\\\\Program]\r\n", true},
        KeyCase{"NoArchLine", "WINE REGISTRY Version 2\n\n[Software\\\\KORVEL\\\\Program]\n", true},
        KeyCase{"Win32Prefix", "WINE REGISTRY Version 2\n#arch=win32\n[Software\\\\KORVEL\\\\Program]\n",
                true},
        KeyCase{"ForeignArchitecture",
                "WINE REGISTRY Version 2\n#arch=arm\n[Software\\\\KORVEL\\\\Program]\n", false}),
    CaseName<KeyCase>);

// A second section for the same key in other case adds to the first. "a" overwrites "A" in place,
// keeping its position and first spelling, so the values are A = "2", the default @ with an empty
// name, then Navn = "x"; [Other] adds nothing.
TEST(HiveKey, MergesRepeatedSectionsAndKeepsFirstNamingOrder) {
  const std::string hive = std::string(kHeader) +
                           "[Software\\\\KORVEL\\\\Program]\n\"A\"=\"1\"\n@=\"default\"\n"
                           "[Other]\n\"Navn\"=\"not this one\"\n"
                           "[SOFTWARE\\\\KORVEL\\\\Program]\n\"Navn\"=\"x\"\n\"a\"=\"2\"\n";
  const HiveKey key = ReadHiveKey(hive, kKey);
  ASSERT_EQ(key.Values.size(), 3u);
  EXPECT_EQ(key.Values[0].Name, u"A");
  EXPECT_EQ(key.Values[0].Data, StringBytes(u"2"));
  EXPECT_EQ(key.Values[1].Name, u"");
  EXPECT_EQ(key.Values[2].Data, StringBytes(u"x"));
}

// A backslash at the end of a hex line continues it, so the bracketed line after it is read as
// more hex, not as a section, and kKey never appears.
TEST(HiveKey, HexContinuationLinesAreNotTakenForSections) {
  const std::string hive = std::string(kHeader) +
                           "[Other]\n\"Blob\"=hex:01,\\\n  [Software\\\\KORVEL\\\\Program]\n"
                           "\"Navn\"=\"belongs to Other\"\n";
  EXPECT_FALSE(ReadHiveKey(hive, kKey).Exists);
}

// A value before any section belongs to no key, and a bracket line that is not closed starts no
// section, so its values are dropped. The key exists through the valid section before it, yet has
// no Navn.
TEST(HiveKey, ValuesBeforeAnyKeyAndAfterAnUnreadableHeaderAreIgnored) {
  const std::string hive = std::string(kHeader) +
                           "\"Navn\"=\"early\"\n[Software\\\\KORVEL\\\\Program]\n"
                           "[Software\\\\KORVEL\\\\Program\n\"Navn\"=\"after a broken header\"\n";
  const HiveKey key = ReadHiveKey(hive, kKey);
  EXPECT_TRUE(key.Exists);
  EXPECT_EQ(key.Find(u"Navn"), nullptr);
}

}  // namespace
