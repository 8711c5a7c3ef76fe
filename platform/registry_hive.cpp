#include "platform/registry_hive.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/code_page.h"
#include "platform/hex_digit.h"
#include "platform/registry.h"

namespace platform {

namespace {

bool SameName(std::u16string_view left, std::u16string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (FoldCase(left[i]) != FoldCase(right[i])) return false;
  }
  return true;
}

// Only these separate the parts of a hive line; the other control
// characters, which the program's text helpers trim as blanks, are not
// skipped here.
bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// What the C library skips before a number.
bool IsCSpace(char c) { return IsSpaceOrTab(c) || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// The digits of a number read from a line and their value.
struct TNumber {
  std::size_t Digits = 0;
  std::uint64_t Value = 0;
  bool TooLarge = false;  // more than 64 bits; `Value` is then the largest
};

// A place in one line of hive text, moved forward as the line is read.
class TLineCursor {
 public:
  explicit TLineCursor(std::string_view line) : line_(line) {}

  bool AtEnd() const { return position_ >= line_.size(); }
  bool At(char character) const { return !AtEnd() && line_[position_] == character; }
  std::string_view Rest() const { return line_.substr(position_); }

  void Skip(std::size_t count) { position_ = std::min(line_.size(), position_ + count); }
  void SkipBlanks() { SkipWhile(IsSpaceOrTab); }
  void SkipWhile(bool (*skipped)(char)) {
    while (!AtEnd() && skipped(line_[position_])) ++position_;
  }

  // Moves past `text` when the line goes on with it.
  bool Take(std::string_view text) {
    if (!Rest().starts_with(text)) return false;
    position_ += text.size();
    return true;
  }
  bool Take(char character) { return Take(std::string_view(&character, 1)); }

  // Moves past the digits of `base` (at most 16) here, no more than
  // `mostDigits` of them.
  TNumber TakeNumber(unsigned base, std::size_t mostDigits = std::string_view::npos) {
    TNumber number;
    while (number.Digits < mostDigits && !AtEnd()) {
      const int digit = HexDigitValue(line_[position_]);
      if (digit < 0 || static_cast<unsigned>(digit) >= base) break;
      const auto value = static_cast<unsigned>(digit);
      number.TooLarge = number.TooLarge || number.Value > (UINT64_MAX - value) / base;
      number.Value = number.TooLarge ? UINT64_MAX : number.Value * base + value;
      ++number.Digits, ++position_;
    }
    return number;
  }

  // Appends the character here: raw bytes above 127 are UTF-8, and an
  // invalid sequence is dropped.
  void TakeRawCharacter(std::u16string& out) {
    const std::size_t start = position_;
    const char32_t codePoint = NextCodePoint(line_, position_);
    if (codePoint == 0xFFFD && line_.substr(start, 3) != "\xEF\xBF\xBD") return;
    AppendUtf16(out, codePoint);
  }

 private:
  std::string_view line_;
  std::size_t position_ = 0;
};

// The letters that stand for a control character after a backslash.
struct TEscape {
  char Letter;
  char16_t Unit;
};

constexpr TEscape kEscapes[] = {
    {'a', u'\a'}, {'b', u'\b'}, {'e', u'\x1B'}, {'f', u'\f'},
    {'n', u'\n'}, {'r', u'\r'}, {'t', u'\t'},   {'v', u'\v'},
};

// Appends what follows a backslash: a letter of the table, `x` and up to
// four hex digits, up to three octal digits, or any other character as
// itself (so `\\`, `\"`, `\[`, `\]`, and `\A` for `A`).
void TakeEscape(TLineCursor& cursor, std::u16string& out) {
  for (const TEscape& escape : kEscapes) {
    if (cursor.Take(escape.Letter)) {
      out += escape.Unit;
      return;
    }
  }
  if (cursor.Take('x')) {
    const TNumber unit = cursor.TakeNumber(16, 4);
    out += unit.Digits > 0 ? static_cast<char16_t>(unit.Value) : u'x';
    return;
  }
  if (const TNumber unit = cursor.TakeNumber(8, 3); unit.Digits > 0) {
    out += static_cast<char16_t>(unit.Value);
    return;
  }
  cursor.TakeRawCharacter(out);
}

// Unescapes text up to the first unescaped `delimiter`, leaving the cursor
// after it. False when the line ends first.
bool Unescape(TLineCursor& cursor, char delimiter, std::u16string& out) {
  while (!cursor.AtEnd()) {
    if (cursor.Take(delimiter)) return true;
    if (!cursor.Take('\\')) {
      cursor.TakeRawCharacter(out);
    } else if (!cursor.AtEnd()) {  // a backslash at the end leaves the text open
      TakeEscape(cursor, out);
    }
  }
  return false;
}

// The C library's lenient `strtoul(text, 16)`, truncated to 32 bits: a
// number beyond 64 bits is the largest, whatever its sign.
DWORD ParseLenientHex(std::string_view text) {
  TLineCursor cursor(text);
  cursor.SkipWhile(IsCSpace);
  const bool negative = cursor.Take('-');
  if (!negative) cursor.Take('+');
  const std::string_view rest = cursor.Rest();
  if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
      HexDigitValue(rest[2]) >= 0) {
    cursor.Skip(2);
  }
  const TNumber number = cursor.TakeNumber(16);
  if (number.TooLarge) return UINT32_MAX;
  return static_cast<DWORD>(negative ? ~number.Value + 1 : number.Value);
}

// Reads the type number of `hex(N):` up to its `):`: hex digits only, at
// least one, and no more than a type can hold. Unlike `dword:` data it is
// strict, so that a damaged tag makes the value malformed instead of
// another type.
bool ParseTypeNumber(TLineCursor& cursor, DWORD& type) {
  const TNumber number = cursor.TakeNumber(16);
  if (number.Digits == 0 || number.TooLarge || number.Value > UINT32_MAX) return false;
  type = static_cast<DWORD>(number.Value);
  return cursor.Take("):");
}

std::vector<std::u16string> SplitKeyPath(const std::u16string& path) {
  std::vector<std::u16string> components;
  std::u16string current;
  for (const char16_t unit : path) {
    if (unit == u'\\') {
      if (!current.empty()) components.push_back(std::move(current));
      current.clear();
    } else {
      current += unit;
    }
  }
  if (!current.empty()) components.push_back(std::move(current));
  return components;
}

// Splits hive text into lines at LF, dropping one CR before the LF.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  std::optional<std::string_view> Next() {
    if (position_ >= text_.size()) return std::nullopt;
    std::size_t end = text_.find('\n', position_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(position_, end - position_);
    position_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

// Parses a hex byte list from the cursor on, following `\` continuations.
// False when the list is malformed.
bool ParseHexList(TLineCursor cursor, LineReader& lines, std::vector<std::uint8_t>& data) {
  while (true) {
    if (cursor.At('\\')) {
      // Whatever follows the backslash is not looked at.
      const auto next = lines.Next();
      if (!next) return true;
      cursor = TLineCursor(*next);
      cursor.SkipBlanks();
      continue;
    }
    if (cursor.AtEnd()) return true;
    const TNumber byte = cursor.TakeNumber(16);
    if (byte.Digits == 0 || byte.Value > 0xFF) return false;
    data.push_back(static_cast<std::uint8_t>(byte.Value));
    cursor.SkipBlanks();
    if (cursor.Take(',')) {
      cursor.SkipBlanks();
    } else if (!cursor.At('\\')) {
      return cursor.AtEnd();
    }
  }
}

// The tags of the string forms, each with the type it gives.
struct TStringTag {
  std::string_view Tag;
  DWORD Type;
};

constexpr TStringTag kStringTags[] = {
    {"\"", REG_SZ},
    {"str:\"", REG_SZ},
    {"str(2):\"", REG_EXPAND_SZ},
    {"str(7):\"", REG_MULTI_SZ},
};

// Parses the data after `NAME=`. False when malformed.
bool ParseValueData(TLineCursor cursor, LineReader& lines, HiveValue& value) {
  for (const TStringTag& tag : kStringTags) {
    if (!cursor.Take(tag.Tag)) continue;
    std::u16string text;
    if (!Unescape(cursor, '"', text)) return false;
    value.Type = tag.Type;
    text += u'\0';  // a string value's data ends in a 0 unit
    value.Data = Utf16ToLittleEndian(text);
    return true;
  }
  if (cursor.Take("dword:")) {
    const DWORD number = ParseLenientHex(cursor.Rest());
    value.Type = REG_DWORD;
    value.Data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                  static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
    return true;
  }
  if (cursor.Take("hex:")) {
    value.Type = REG_BINARY;
    return ParseHexList(cursor, lines, value.Data);
  }
  if (cursor.Take("hex(")) {
    return ParseTypeNumber(cursor, value.Type) && ParseHexList(cursor, lines, value.Data);
  }
  return false;
}

// Reads the value of a value line from its name on. False when the line
// names no value.
bool ParseValueLine(TLineCursor& cursor, LineReader& lines, HiveValue& value) {
  if (!cursor.Take('@') && !(cursor.Take('"') && Unescape(cursor, '"', value.Name))) return false;
  cursor.SkipBlanks();
  if (!cursor.Take('=')) return false;
  cursor.SkipBlanks();
  if (!ParseValueData(cursor, lines, value)) {
    value.Type = REG_NONE;
    value.Data.clear();
  }
  return true;
}

void StoreValue(HiveKey& key, HiveValue value) {
  for (HiveValue& existing : key.Values) {
    if (SameName(existing.Name, value.Name)) {
      // The value keeps the name it was first written with.
      existing.Type = value.Type;
      existing.Data = std::move(value.Data);
      return;
    }
  }
  key.Values.push_back(std::move(value));
}

enum class SectionMatch { None, Below, Exact };

SectionMatch MatchSection(const std::vector<std::u16string>& section,
                          const std::vector<std::u16string>& wanted) {
  if (section.size() < wanted.size()) return SectionMatch::None;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (!SameName(section[i], wanted[i])) return SectionMatch::None;
  }
  return section.size() == wanted.size() ? SectionMatch::Exact : SectionMatch::Below;
}

}  // namespace

const HiveValue* HiveKey::Find(std::u16string_view name) const {
  for (const HiveValue& value : Values) {
    if (SameName(value.Name, name)) return &value;
  }
  return nullptr;
}

HiveKey ReadHiveKey(std::string_view hiveText, std::string_view keyPath) {
  HiveKey key;
  LineReader lines(hiveText);
  const auto header = lines.Next();
  if (!header || *header != "WINE REGISTRY Version 2") return key;

  const std::vector<std::u16string> wanted = SplitKeyPath(Utf8ToUtf16(keyPath));
  bool inAnyKey = false;
  SectionMatch section = SectionMatch::None;
  bool sectionValid = false;
  while (const auto next = lines.Next()) {
    TLineCursor cursor(*next);
    cursor.SkipBlanks();
    if (cursor.Take('[')) {
      inAnyKey = true;
      std::u16string path;
      sectionValid = Unescape(cursor, ']', path);
      section = sectionValid ? MatchSection(SplitKeyPath(path), wanted) : SectionMatch::None;
      if (section != SectionMatch::None) key.Exists = true;
    } else if (cursor.At('#')) {
      // Only a foreign architecture makes the whole file unusable.
      const std::string_view option = cursor.Rest();
      if (!inAnyKey && option.starts_with("#arch=") && option != "#arch=win32" && option != "#arch=win64") {
        return HiveKey{};
      }
    } else if ((cursor.At('@') || cursor.At('"')) && inAnyKey && sectionValid) {
      HiveValue value;
      if (ParseValueLine(cursor, lines, value) && section == SectionMatch::Exact) {
        StoreValue(key, std::move(value));
      }
    }
  }
  return key;
}

}  // namespace platform
