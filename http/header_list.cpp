#include "http/header_list.h"

#include <algorithm>

#include "rtl/text.h"

namespace {

bool IsFoldPoint(char c) { return c == ' ' || c == '\t' || c == ','; }

}  // namespace

bool TKvHeaderList::IsContinuation(std::size_t index) const {
  const std::string& line = lines_[index];
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

std::size_t TKvHeaderList::EndOfLine(std::size_t index) const {
  std::size_t end = index + 1;
  while (end < lines_.size() && IsContinuation(end)) ++end;
  return end;
}

std::string TKvHeaderList::NameAt(std::size_t index) const {
  const std::string& line = lines_[index];
  const std::size_t colon = line.find(':');
  return colon == std::string::npos ? std::string() : line.substr(0, colon);
}

std::optional<std::size_t> TKvHeaderList::IndexOfName(std::string_view name) const {
  for (std::size_t index = 0; index < lines_.size(); ++index) {
    if (SameText(NameAt(index), name)) return index;
  }
  return std::nullopt;
}

std::string TKvHeaderList::ValueAt(std::size_t index) const {
  const std::string& line = lines_[index];
  const std::size_t colon = line.find(':');
  std::string value(
      Trim(colon == std::string::npos ? std::string_view(line) : std::string_view(line).substr(colon + 1)));
  // The value so far is always trimmed, so each continuation is appended
  // once instead of the whole value being rebuilt for it; a blank
  // continuation adds nothing, since the space before it would be trimmed.
  for (std::size_t next = index + 1; next < lines_.size() && IsContinuation(next); ++next) {
    const std::string_view piece = Trim(lines_[next]);
    if (piece.empty()) continue;
    if (!value.empty()) value += ' ';
    value += piece;
  }
  return value;
}

std::string TKvHeaderList::ValueOf(std::string_view name) const {
  const std::optional<std::size_t> index = IndexOfName(name);
  return index ? ValueAt(*index) : std::string();
}

void TKvHeaderList::AllValuesOf(std::string_view name, TKvHeaderList& values) const {
  for (std::size_t index = 0; index < lines_.size(); index = EndOfLine(index)) {
    if (SameText(NameAt(index), name)) values.Add(ValueAt(index));
  }
}

void TKvHeaderList::SetValue(std::string_view name, std::string_view value) {
  const std::optional<std::size_t> index = IndexOfName(name);
  auto position = lines_.end();
  if (index) {
    position = lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*index),
                            lines_.begin() + static_cast<std::ptrdiff_t>(EndOfLine(*index)));
  }
  if (value.empty()) return;
  const std::vector<std::string> pieces =
      Fold(std::string(name) + std::string(Separator) + std::string(value));
  lines_.insert(position, pieces.begin(), pieces.end());
}

void TKvHeaderList::AddValue(std::string_view name, std::string_view value) {
  if (name.empty() || value.empty()) return;
  const std::vector<std::string> pieces =
      Fold(std::string(name) + std::string(Separator) + std::string(value));
  lines_.insert(lines_.end(), pieces.begin(), pieces.end());
}

// A piece ends after the last space, tab or comma outside double quotes
// that keeps it within the width, or, when there is none, after the first
// one beyond; a line without any stays whole. Later pieces begin with one
// space, which makes them continuation lines.
std::vector<std::string> TKvHeaderList::Fold(std::string line) const {
  if (!FoldLongLines) return {std::move(line)};
  const auto width = static_cast<std::size_t>(std::max<std::int32_t>(FoldWidth, 0));
  std::vector<std::string> pieces;
  std::string rest = std::move(line);
  while (true) {
    std::size_t cut = std::string::npos;
    if (rest.size() > width) {
      bool quoted = false;
      // Index 0 is never a fold point: a piece holds more than its leading space.
      for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (quoted) {
          if (c == '\\') {
            ++i;  // an escaped character inside quotes
          } else if (c == '"') {
            quoted = false;
          }
        } else if (c == '"') {
          quoted = true;
        } else if (i > 0 && IsFoldPoint(c)) {
          if (i < width || cut == std::string::npos) cut = i;
          if (i >= width) break;
        }
      }
    }
    if (cut == std::string::npos) {
      const std::string_view piece = TrimRight(rest);
      if (!piece.empty()) pieces.emplace_back(piece);
      return pieces;
    }
    const std::string_view piece = TrimRight(std::string_view(rest).substr(0, cut + 1));
    if (!piece.empty()) pieces.emplace_back(piece);
    const std::string_view after = TrimLeft(std::string_view(rest).substr(cut + 1));
    if (after.empty()) return pieces;
    rest = " " + std::string(after);
  }
}
