/*
 * Splits a header value such as "text/html; charset=utf-8" into its main part and parameters,
 * takes out or sets parameters by name without regard to case, and joins them back. Semicolons and
 * backslash escapes inside double quotes do not split; values that are not plain tokens are quoted
 * when joined.
 */
#include "http/header_value.h"

#include "rtl/text.h"

namespace {

// Token characters: visible ASCII except the separators that would end or
// change a parameter.
bool IsTokenCharacter(char c) {
  static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={}";
  return c > ' ' && c < 127 && kSeparators.find(c) == std::string_view::npos;
}

std::string Unquote(std::string_view text) {
  // Text not starting with a quote is kept as is; otherwise the first unescaped closing quote ends
  // it and anything after is dropped.
  if (text.empty() || text.front() != '"') return std::string(text);
  std::string result;
  for (std::size_t i = 1; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    result += text[i];
  }
  return result;
}

std::string Quote(std::string_view text) {
  // An empty value starts as not plain, so it is written as "" and keeps its "=" form.
  bool plain = !text.empty();
  for (const char c : text) plain = plain && IsTokenCharacter(c);
  if (plain) return std::string(text);
  std::string result = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') result += '\\';
    result += c;
  }
  return result + "\"";
}

THeaderParameter ParseParameter(std::string_view text) {
  const std::size_t equals = text.find('=');
  // A part without "=" becomes a name-only parameter, which JoinHeaderValue writes back without
  // "=".
  if (equals == std::string_view::npos) return {std::string(Trim(text)), std::string(), false};
  return {std::string(Trim(text.substr(0, equals))), Unquote(Trim(text.substr(equals + 1))), true};
}

}  // namespace

std::optional<std::string> THeaderValue::TakeParameter(std::string_view name) {
  std::optional<std::string> found;
  for (auto it = Parameters.begin(); it != Parameters.end();) {
    if (SameText(it->Name, name)) {
      // Every parameter of the name is removed, but only the first one's value is returned.
      if (!found) found = it->Value;
      it = Parameters.erase(it);
    } else {
      ++it;
    }
  }
  return found;
}

void THeaderValue::SetParameter(std::string_view name, std::string_view value) {
  // An empty value counts as placed, so every match is erased and nothing added; otherwise the
  // first match is overwritten in place and later duplicates are erased.
  bool placed = value.empty();
  for (auto it = Parameters.begin(); it != Parameters.end();) {
    if (!SameText(it->Name, name)) {
      ++it;
    } else if (!placed) {
      *it = {std::string(name), std::string(value), true};
      placed = true;
      ++it;
    } else {
      it = Parameters.erase(it);
    }
  }
  if (!placed) Parameters.push_back({std::string(name), std::string(value), true});
}

THeaderValue SplitHeaderValue(std::string_view text) {
  THeaderValue result;
  bool quoted = false;
  bool first = true;
  std::size_t start = 0;
  // i runs one past the end so the last part is handled as if a ";" followed it.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size()) {
      const char c = text[i];
      if (quoted && c == '\\' && i + 1 < text.size()) {
        ++i;  // an escaped character inside quotes
        continue;
      }
      if (c == '"') quoted = !quoted;
      if (c != ';' || quoted) continue;
    }
    const std::string_view part = text.substr(start, i - start);
    if (first) {
      result.Main = std::string(Trim(part));
      first = false;
    } else if (!Trim(part).empty()) {
      result.Parameters.push_back(ParseParameter(Trim(part)));
    }
    start = i + 1;
  }
  return result;
}

std::string JoinHeaderValue(const THeaderValue& value) {
  std::string result = value.Main;
  for (const THeaderParameter& parameter : value.Parameters) {
    result += "; " + parameter.Name;
    if (parameter.HasValue) result += "=" + Quote(parameter.Value);
  }
  return result;
}
