/*
 * Checks that BodyText turns a stream's bytes into text by the named character set, reading from
 * the stream's current position. A name that is empty or not known makes each byte its own
 * character.
 */
#include "http/body_text.h"

#include <gtest/gtest.h>

#include <string>

#include "rtl/memory_stream.h"

namespace {

// Writes the bytes into a memory stream, then moves back to `start`, so BodyText sees only the
// bytes from `start` to the end.
std::string TextOf(const std::string& bytes, const char* charsetName, std::int64_t start = 0) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // BodyText reads from here, not from zero. The position test depends on this.
  stream.SetPosition(start);
  return BodyText(stream, charsetName);
}

TEST(BodyText, DecodesByTheCharsetName) {
  const std::string latin1Page =
      "<p>Bl\xe5"
      "b\xe6r \xd8l</p>";
  const std::string utf8Page =
      "<p>Bl\xc3\xa5"
      "b\xc3\xa6r \xe2\x82\xac</p>";
  struct {
    const char* name;
    std::string bytes;
    const char* charsetName;
    std::string text;
  } const cases[] = {
      {"ISO-8859-1", latin1Page, "ISO-8859-1", "<p>Blåbær Øl</p>"},
      {"an alias in other case", latin1Page, "latin1", "<p>Blåbær Øl</p>"},
      {"no name: byte by byte", latin1Page, "", "<p>Blåbær Øl</p>"},
      {"unknown name: byte by byte", latin1Page, "x-no-such-set", "<p>Blåbær Øl</p>"},
      {"UTF-8", utf8Page, "utf-8", "<p>Blåbær €</p>"},
      {"UTF-8 read byte by byte", "\xc3\xa5", "", "\xc3\x83\xc2\xa5"},
      {"windows-1252", "\x80 \x93x\x94", "windows-1252", "€ “x”"},
      {"converter options are no charset", "\xe5", "UTF-8//IGNORE", "\xc3\xa5"},
  };
  // A name with converter options appended is not taken as a charset, so that case reads its byte
  // on its own, like the unnamed cases.
  for (const auto& c : cases) EXPECT_EQ(TextOf(c.bytes, c.charsetName), c.text) << c.name;
}

TEST(BodyText, StartsAtTheStreamsPosition) {
  EXPECT_EQ(TextOf("HEAD\xc3\xa5", "UTF-8", 4), "å");
  // With the position at the end, nothing is left to read and the text is empty.
  EXPECT_EQ(TextOf("HEAD", "UTF-8", 4), "");
}

}  // namespace
