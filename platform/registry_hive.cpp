#include "platform/registry_hive.h"

#include <optional>

#include "platform/code_page.h"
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

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the character at `pos`: raw bytes above 127 are UTF-8, and an
// invalid sequence is dropped.
void TakeRawCharacter(std::string_view line, std::size_t& pos, std::u16string& out) {
  const std::size_t start = pos;
  const char32_t codePoint = NextCodePoint(line, pos);
  if (codePoint == 0xFFFD && line.substr(start, 3) != "\xEF\xBF\xBD") return;
  AppendUtf16(out, codePoint);
}

// Unescapes text from `pos` up to the first unescaped `delimiter`, leaving
// `pos` after it. False when the line ends first.
bool Unescape(std::string_view line, std::size_t& pos, char delimiter, std::u16string& out) {
  while (pos < line.size()) {
    const char c = line[pos];
    if (c == delimiter) {
      ++pos;
      return true;
    }
    if (c != '\\') {
      TakeRawCharacter(line, pos, out);
      continue;
    }
    if (++pos >= line.size()) return false;
    const char e = line[pos];
    switch (e) {
      case 'a':
        out += u'\a';
        ++pos;
        continue;
      case 'b':
        out += u'\b';
        ++pos;
        continue;
      case 'e':
        out += u'\x1B';
        ++pos;
        continue;
      case 'f':
        out += u'\f';
        ++pos;
        continue;
      case 'n':
        out += u'\n';
        ++pos;
        continue;
      case 'r':
        out += u'\r';
        ++pos;
        continue;
      case 't':
        out += u'\t';
        ++pos;
        continue;
      case 'v':
        out += u'\v';
        ++pos;
        continue;
      default:
        break;
    }
    if (e == 'x') {
      ++pos;
      char16_t unit = 0;
      int digits = 0;
      while (digits < 4 && pos < line.size() && HexDigitValue(line[pos]) >= 0) {
        unit = static_cast<char16_t>(unit * 16 + HexDigitValue(line[pos]));
        ++pos, ++digits;
      }
      out += digits > 0 ? unit : u'x';
      continue;
    }
    if (e >= '0' && e <= '7') {
      char16_t unit = 0;
      int digits = 0;
      while (digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7') {
        unit = static_cast<char16_t>(unit * 8 + (line[pos] - '0'));
        ++pos, ++digits;
      }
      out += unit;
      continue;
    }
    TakeRawCharacter(line, pos, out);
  }
  return false;
}

// The C library's lenient `strtoul(text, 16)`, truncated to 32 bits.
DWORD ParseLenientHex(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (IsSpaceOrTab(text[pos]) || text[pos] == '\v' || text[pos] == '\f' ||
                               text[pos] == '\r' || text[pos] == '\n')) {
    ++pos;
  }
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos + 2 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
      HexDigitValue(text[pos + 2]) >= 0) {
    pos += 2;
  }
  std::uint64_t value = 0;
  bool overflow = false;
  for (; pos < text.size() && HexDigitValue(text[pos]) >= 0; ++pos) {
    if (value > (UINT64_MAX >> 4)) overflow = true;
    value = value * 16 + static_cast<unsigned>(HexDigitValue(text[pos]));
  }
  if (overflow) value = UINT64_MAX;
  if (negative) value = ~value + 1;
  return static_cast<DWORD>(value);
}

// Reads the type number of `hex(N):` from `pos`: hex digits only, at least
// one, and no more than a type can hold. Unlike `dword:` data it is strict,
// so that a damaged tag makes the value malformed instead of another type.
bool ParseTypeNumber(std::string_view text, std::size_t& pos, DWORD& type) {
  const std::size_t start = pos;
  std::uint64_t number = 0;
  for (; pos < text.size() && HexDigitValue(text[pos]) >= 0; ++pos) {
    number = number * 16 + static_cast<unsigned>(HexDigitValue(text[pos]));
    if (number > UINT32_MAX) return false;
  }
  type = static_cast<DWORD>(number);
  return pos > start;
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

// Parses a hex byte list starting at `pos`, following `\` continuations.
// False when the list is malformed.
bool ParseHexList(std::string_view line, std::size_t pos, LineReader& lines,
                  std::vector<std::uint8_t>& data) {
  auto continueOnNextLine = [&]() {
    const auto next = lines.Next();
    if (!next) return false;
    line = *next;
    pos = 0;
    while (pos < line.size() && IsSpaceOrTab(line[pos])) ++pos;
    return true;
  };
  while (true) {
    if (pos < line.size() && line[pos] == '\\') {
      if (!continueOnNextLine()) return true;
      continue;
    }
    if (pos >= line.size()) return true;
    unsigned value = 0;
    const std::size_t start = pos;
    while (pos < line.size() && HexDigitValue(line[pos]) >= 0) {
      value = value * 16 + static_cast<unsigned>(HexDigitValue(line[pos]));
      if (value > 0xFF) return false;
      ++pos;
    }
    if (pos == start) return false;
    data.push_back(static_cast<std::uint8_t>(value));
    while (pos < line.size() && IsSpaceOrTab(line[pos])) ++pos;
    if (pos < line.size() && line[pos] == ',') {
      ++pos;
      while (pos < line.size() && IsSpaceOrTab(line[pos])) ++pos;
      continue;
    }
    if (pos < line.size() && line[pos] == '\\') continue;
    return pos >= line.size();
  }
}

// Parses the data after `NAME=`. False when malformed.
bool ParseValueData(std::string_view line, std::size_t pos, LineReader& lines, HiveValue& value) {
  const std::string_view rest = line.substr(pos);
  auto parseString = [&](std::size_t prefixLength, DWORD type) {
    std::size_t at = pos + prefixLength;
    std::u16string text;
    if (!Unescape(line, at, '"', text)) return false;
    value.Type = type;
    text += u'\0';  // a string value's data ends in a 0 unit
    value.Data = Utf16ToLittleEndian(text);
    return true;
  };
  if (rest.starts_with("\"")) return parseString(1, REG_SZ);
  if (rest.starts_with("str:\"")) return parseString(5, REG_SZ);
  if (rest.starts_with("str(2):\"")) return parseString(8, REG_EXPAND_SZ);
  if (rest.starts_with("str(7):\"")) return parseString(8, REG_MULTI_SZ);
  if (rest.starts_with("dword:")) {
    const DWORD number = ParseLenientHex(rest.substr(6));
    value.Type = REG_DWORD;
    value.Data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                  static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
    return true;
  }
  if (rest.starts_with("hex:")) {
    value.Type = REG_BINARY;
    return ParseHexList(line, pos + 4, lines, value.Data);
  }
  if (rest.starts_with("hex(")) {
    std::size_t at = 4;
    if (!ParseTypeNumber(rest, at, value.Type) || !rest.substr(at).starts_with("):")) return false;
    return ParseHexList(line, pos + at + 2, lines, value.Data);
  }
  return false;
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
    std::string_view line = *next;
    std::size_t pos = 0;
    while (pos < line.size() && IsSpaceOrTab(line[pos])) ++pos;
    if (pos >= line.size()) continue;
    const char kind = line[pos];
    if (kind == '[') {
      inAnyKey = true;
      ++pos;
      std::u16string path;
      sectionValid = Unescape(line, pos, ']', path);
      section = sectionValid ? MatchSection(SplitKeyPath(path), wanted) : SectionMatch::None;
      if (section != SectionMatch::None) key.Exists = true;
    } else if (kind == '#') {
      // Only a foreign architecture makes the whole file unusable.
      const std::string_view option = line.substr(pos);
      if (!inAnyKey && option.starts_with("#arch=") && option != "#arch=win32" && option != "#arch=win64") {
        return HiveKey{};
      }
    } else if ((kind == '@' || kind == '"') && inAnyKey && sectionValid) {
      HiveValue value;
      if (kind == '@') {
        ++pos;
      } else {
        ++pos;
        if (!Unescape(line, pos, '"', value.Name)) continue;
      }
      while (pos < line.size() && IsSpaceOrTab(line[pos])) ++pos;
      if (pos >= line.size() || line[pos] != '=') continue;
      ++pos;
      while (pos < line.size() && IsSpaceOrTab(line[pos])) ++pos;
      if (!ParseValueData(line, pos, lines, value)) {
        value.Type = REG_NONE;
        value.Data.clear();
      }
      if (section == SectionMatch::Exact) StoreValue(key, std::move(value));
    }
  }
  return key;
}

}  // namespace platform
