#pragma once
// The input of a fuzz target as text, and its parts.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

inline std::string_view InputText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The lines of `text` as the transport reads them: each ends at LF, and a
// CR before the LF is no part of it. A last line without LF counts too.
inline std::vector<std::string_view> InputLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

// The text before the first `separator` and the text after it (empty when
// there is none).
struct TInputHalves {
  std::string_view First;
  std::string_view Second;
};

inline TInputHalves SplitInput(std::string_view text, char separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}
