#pragma once
// Code-page conversions of the platform: UTF-8 (the program's own text),
// UTF-16 (registry data) and US-ASCII (code page 20127, protocol text).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr unsigned CP_US_ASCII = 20127;
inline constexpr unsigned CP_UTF8 = 65001;

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Decodes one code point at `position` and advances past it; an invalid
// sequence gives U+FFFD and advances by one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& position);

void AppendUtf8(std::string& text, char32_t codePoint);

// Appends one unit, or the surrogate pair of a code point above U+FFFF.
void AppendUtf16(std::u16string& text, char32_t codePoint);

// UTF-16 units as bytes, low byte first, as Windows stores them.
std::vector<std::uint8_t> Utf16ToLittleEndian(std::u16string_view text);

// Bytes stored low byte first as UTF-16 units; an odd last byte is no unit.
std::u16string LittleEndianToUtf16(std::span<const std::uint8_t> bytes);

// The simple lower-case form used where names compare without regard to
// case: ASCII, Latin-1, Greek and Cyrillic capitals.
char32_t FoldCase(char32_t codePoint);

// Names equal without regard to case, code point by code point.
bool SameTextFolded(std::string_view left, std::string_view right);

// Number of UTF-16 units the UTF-8 text takes.
std::size_t Utf16Length(std::string_view text);

// Text to US-ASCII bytes: every character outside ASCII becomes '?'.
std::string EncodeAscii(std::string_view text);

// US-ASCII bytes to text: every byte above 127 becomes '?'.
std::string DecodeAscii(std::string_view bytes);

}  // namespace platform
