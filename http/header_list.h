#pragma once
// An ordered list of header lines "name: value". Names compare without
// regard to letter case; a line that begins with a space or a tab continues
// the line before it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TKvHeaderList {
 public:
  static constexpr std::string_view Separator = ": ";
  static constexpr std::int32_t kDefaultFoldWidth = 78;

  explicit TKvHeaderList(std::int32_t foldWidth = kDefaultFoldWidth) : FoldWidth(foldWidth) {}

  // Lines stored by `SetValue` and `AddValue` are broken into pieces no
  // wider than `FoldWidth` where possible.
  bool FoldLongLines = true;
  std::int32_t FoldWidth;

  // Reading side.

  // Line `index`'s text before its first ":", exactly; empty without ":".
  std::string NameAt(std::size_t index) const;
  // The first line whose name equals `name` without regard to case.
  std::optional<std::size_t> IndexOfName(std::string_view name) const;
  // Line `index`'s text after its first ":" joined with its continuation
  // lines by single spaces, trimmed.
  std::string ValueAt(std::size_t index) const;
  // The value of the first line named `name`; empty when there is none.
  std::string ValueOf(std::string_view name) const;
  // Appends the value of every line named `name` to `values`, in order;
  // continuation lines are never taken for lines of their own.
  void AllValuesOf(std::string_view name, TKvHeaderList& values) const;

  // Writing side.

  // Replaces the line named `name` in place, continuation lines included,
  // or appends one; an empty `value` removes the line instead.
  void SetValue(std::string_view name, std::string_view value);
  // Appends a line without looking for one of the same name; nothing
  // happens when `name` or `value` is empty.
  void AddValue(std::string_view name, std::string_view value);

  // The lines as text.
  const std::vector<std::string>& Lines() const { return lines_; }
  std::size_t Count() const { return lines_.size(); }
  bool Empty() const { return lines_.empty(); }
  const std::string& operator[](std::size_t index) const { return lines_[index]; }
  // Appends `line` as it stands, neither folded nor looked at.
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }

 private:
  bool IsContinuation(std::size_t index) const;
  // The index after line `index` and its continuation lines.
  std::size_t EndOfLine(std::size_t index) const;
  std::vector<std::string> Fold(std::string line) const;

  std::vector<std::string> lines_;
};
