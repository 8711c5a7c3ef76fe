/*
 * Converts between UTF-8, UTF-16 and ASCII, and compares names without regard to case.
 * NextCodePoint is the one UTF-8 decoder that every conversion, comparison and count here goes
 * through, so all of them treat a bad sequence alike: one U+FFFD, then go on at the next byte.
 */
#include "platform/code_page.h"

namespace platform {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

char32_t NextCodePoint(std::string_view text, std::size_t& position) {
  const auto lead = static_cast<unsigned char>(text[position]);
  if (lead < 0x80) {
    ++position;
    return lead;
  }
  int length = 0;
  char32_t codePoint = 0;
  char32_t minimum = 0;
  // The lead byte's high bits give the sequence length and the smallest code point that length may
  // carry. For example, C0 80 decodes to 0, which is below the minimum 0x80, so it gives U+FFFD.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    ++position;
    return kReplacement;
  }
  // A sequence cut off by the end of the text gives one U+FFFD for its lead byte; each byte after
  // it then decodes alone, and a continuation byte gives its own U+FFFD.
  if (position + static_cast<std::size_t>(length) > text.size()) {
    ++position;
    return kReplacement;
  }
  for (int i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[position + static_cast<std::size_t>(i)]);
    if (!IsContinuation(byte)) {
      ++position;
      return kReplacement;
    }
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  // Refuses overlong forms, values above U+10FFFF and the surrogate range.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    ++position;
    return kReplacement;
  }
  position += static_cast<std::size_t>(length);
  return codePoint;
}

void AppendUtf8(std::string& text, char32_t codePoint) {
  if (codePoint < 0x80) {
    text += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    text += static_cast<char>(0xC0 | (codePoint >> 6));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    text += static_cast<char>(0xE0 | (codePoint >> 12));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (codePoint >> 18));
    text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

void AppendUtf16(std::u16string& text, char32_t codePoint) {
  if (codePoint >= 0x10000) {
    // Example: U+1F600 gives offset 0xF600, high unit 0xD800 + 0x3D = 0xD83D and low unit 0xDC00 +
    // 0x200 = 0xDE00.
    const char32_t offset = codePoint - 0x10000;
    text += static_cast<char16_t>(0xD800 + (offset >> 10));
    text += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
  } else {
    text += static_cast<char16_t>(codePoint);
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string result;
  // One unit per byte is never too few: each UTF-8 sequence takes at least as many bytes as the
  // units it becomes.
  result.reserve(text.size());
  for (std::size_t position = 0; position < text.size();) AppendUtf16(result, NextCodePoint(text, position));
  return result;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    // A high surrogate pairs only with a low surrogate that comes right after it; the pair's
    // second unit is consumed.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      unit = kReplacement;
    }
    AppendUtf8(result, unit);
  }
  return result;
}

std::vector<std::uint8_t> Utf16ToLittleEndian(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

std::u16string LittleEndianToUtf16(std::span<const std::uint8_t> bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // The test i + 1 < size stops before an odd last byte, which is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  }
  return text;
}

char32_t FoldCase(char32_t codePoint) {
  if (codePoint >= U'A' && codePoint <= U'Z') return codePoint + 32;
  if (codePoint < 0xC0) return codePoint;
  // Covers À..Þ except × (U+D7), whose +32 would be ÷.
  if (codePoint <= 0xDE && codePoint != 0xD7) return codePoint + 32;  // Latin-1: À..Þ
  if (codePoint >= 0x391 && codePoint <= 0x3A9 && codePoint != 0x3A2) return codePoint + 32;  // Greek
  if (codePoint >= 0x410 && codePoint <= 0x42F) return codePoint + 32;  // Cyrillic А..Я
  // Ѐ..Џ lower to ѐ..џ at +80 (0x50), a range apart from the А..Я one above.
  if (codePoint >= 0x400 && codePoint <= 0x40F) return codePoint + 80;  // Cyrillic Ѐ..Џ
  return codePoint;
}

bool SameTextFolded(std::string_view left, std::string_view right) {
  std::size_t l = 0;
  std::size_t r = 0;
  while (l < left.size() && r < right.size()) {
    // Both sides advance one code point per step, so texts of different byte lengths can still
    // match; a tail left on either side means unequal.
    if (FoldCase(NextCodePoint(left, l)) != FoldCase(NextCodePoint(right, r))) return false;
  }
  return l == left.size() && r == right.size();
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t length = 0;
  for (std::size_t position = 0; position < text.size();) {
    length += NextCodePoint(text, position) >= 0x10000 ? 2 : 1;
  }
  return length;
}

std::string EncodeAscii(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t position = 0; position < text.size();) {
    const char32_t codePoint = NextCodePoint(text, position);
    result += codePoint < 0x80 ? static_cast<char>(codePoint) : '?';
  }
  return result;
}

std::string DecodeAscii(std::string_view bytes) {
  std::string result(bytes);
  for (char& byte : result) {
    if (static_cast<unsigned char>(byte) > 127) byte = '?';
  }
  return result;
}

}  // namespace platform
