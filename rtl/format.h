#pragma once
// Message formatting with the runtime's placeholders: %s (text), %d
// (decimal), %.Nd (decimal with at least N digits) and %% (a percent sign).

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class TFormatArgument {
 public:
  TFormatArgument(std::string_view text) : text_(text) {}
  TFormatArgument(const std::string& text) : text_(text) {}
  TFormatArgument(const char* text) : text_(text) {}
  template <std::integral T>
  TFormatArgument(T number) : isNumber_(true), number_(static_cast<std::int64_t>(number)) {}

  // The argument as the placeholder with `minimumDigits` writes it.
  std::string Render(int minimumDigits) const;

 private:
  std::string_view text_;
  bool isNumber_ = false;
  std::int64_t number_ = 0;
};

// Replaces the placeholders of `pattern` by the arguments in order; a
// placeholder without an argument is left out.
std::string Format(std::string_view pattern, std::initializer_list<TFormatArgument> arguments);
