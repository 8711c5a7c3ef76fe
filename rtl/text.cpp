/*
 * Case-insensitive comparison and search, splitting at a separator, trimming of blanks, strict
 * decimal and hexadecimal parsing, quoting of bytes for reports and percent-decoding. Every
 * case-insensitive routine ends in SameText, which folds only 'A' to 'Z'; StartsText, EndsText and
 * FindText first cut `text` to the length of `part`. Decimal parsing goes through ParseDecimal
 * over std::from_chars, and the StrToInt family wraps the Try forms, throwing EConvertError or
 * falling back. The views returned point into the caller's text and live only as long as it does.
 */
#include "rtl/text.h"

#include <charconv>

#include "platform/hex_digit.h"
#include "rtl/exception.h"
#include "rtl/format.h"

namespace {

// Adding 32 maps ASCII 'A'..'Z' onto 'a'..'z'; bytes above 127 are left alone, so they compare
// byte for byte.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

template <typename Integer>
std::optional<Integer> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t start = 0;
  if (text[0] == '+') start = 1;  // from_chars takes "-" but not "+"
  // A lone "+" is rejected, and so is "+-5" (start is 1 and text[1] is '-'), which from_chars
  // would otherwise read as -5.
  if (start == 1 && (text.size() == 1 || text[1] == '-')) return std::nullopt;
  Integer value{};
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value, 10);
  // from_chars skips no blanks, so " 12" fails at once; `end != last` rejects trailing bytes such
  // as "12 "; a value that does not fit comes back as result_out_of_range.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace

bool SameText(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (LowerAscii(left[i]) != LowerAscii(right[i])) return false;
  }
  return true;
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperAscii(c);
  return result;
}

bool StartsText(std::string_view part, std::string_view text) {
  return text.size() >= part.size() && SameText(text.substr(0, part.size()), part);
}

bool EndsText(std::string_view part, std::string_view text) {
  return text.size() >= part.size() && SameText(text.substr(text.size() - part.size()), part);
}

// An empty `part` is found at 0, because SameText of two empty views is true.
std::size_t FindText(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (SameText(text.substr(i, part.size()), part)) return i;
  }
  return std::string_view::npos;
}

bool ContainsText(std::string_view text, std::string_view part) {
  return FindText(text, part) != std::string_view::npos;
}

std::string_view Fetch(std::string_view& text, std::string_view separator) {
  const std::size_t at = text.find(separator);
  const std::string_view head = text.substr(0, at);
  // With text "a=b=c" and separator "=", at is 1, head is "a" and text becomes "b=c". An empty
  // separator is found at 0, giving an empty head and leaving text as it was.
  text = at == std::string_view::npos ? std::string_view() : text.substr(at + separator.size());
  return head;
}

// The cast keeps bytes of 128 and above, which are negative as a signed char, from counting as
// blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view TrimLeft(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return text.substr(start);
}

std::string_view TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::optional<std::int32_t> TryStrToInt(std::string_view text) { return ParseDecimal<std::int32_t>(text); }

std::optional<std::int64_t> TryStrToInt64(std::string_view text) { return ParseDecimal<std::int64_t>(text); }

std::int32_t StrToInt(std::string_view text) {
  const auto value = TryStrToInt(text);
  if (!value) throw EConvertError(Format("'%s' is not a valid integer value", {text}));
  return *value;
}

std::int64_t StrToInt64(std::string_view text) {
  const auto value = TryStrToInt64(text);
  if (!value) throw EConvertError(Format("'%s' is not a valid integer value", {text}));
  return *value;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
  return TryStrToInt(text).value_or(fallback);
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback) {
  return TryStrToInt64(text).value_or(fallback);
}

std::optional<std::int64_t> TryHexToInt64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars in base 16 takes a leading '-' for a signed type, so it is refused here; "0x1F"
  // stops at 'x' and fails the end check.
  if (error != std::errc() || end != text.data() + text.size() || text[0] == '-') return std::nullopt;
  return value;
}

std::string IntToStr(std::int64_t value) { return TFormatArgument(value).Render(0); }

std::string QuotedExcerpt(std::string_view text, std::size_t most) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (const char c : text.substr(0, most)) {
    const auto byte = static_cast<unsigned char>(c);
    // Quote and backslash are escaped as well. A byte of 0x0A becomes "\x0A": its high nibble 0
    // gives '0' and its low nibble 10 gives 'A'.
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      quoted += c;
    } else {
      quoted += "\\x";
      quoted += kDigits[byte >> 4];
      quoted += kDigits[byte & 0xF];
    }
  }
  // The "..." goes inside the closing quote; when `most` is 0 and the text is not empty, the
  // result is "...".
  if (text.size() > most) quoted += "...";
  return quoted + "\"";
}

std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    // Fewer than two bytes after the '%': for "a%4" (size 3, i 1), 3 >= 3 fails.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = platform::HexDigitValue(text[i + 1]);
    const int low = platform::HexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    // Skips both digits; the decoded byte is not scanned again, so "%2541" gives "%41".
    i += 2;
  }
  return decoded;
}
