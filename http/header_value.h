#pragma once
// Header values with parameters, as in "text/html; charset=utf-8": the part
// before the first ";" and the parameters "name=value" after it, values
// possibly in double quotes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct THeaderParameter {
  std::string Name;
  std::string Value;     // unquoted
  bool HasValue = true;  // false for a parameter written without "="
};

struct THeaderValue {
  std::string Main;  // the text before the first ";", trimmed
  std::vector<THeaderParameter> Parameters;

  // Removes every parameter named `name` (without regard to case) and
  // returns the value of the first one, empty when it has none; nothing
  // when there is no such parameter.
  std::optional<std::string> TakeParameter(std::string_view name);
  // Gives the first parameter named `name` the value `value` in place and
  // removes the others of that name, or appends one; an empty `value`
  // removes them all.
  void SetParameter(std::string_view name, std::string_view value);
};

// Splits at every ";" outside double quotes; empty parameters are dropped.
THeaderValue SplitHeaderValue(std::string_view text);

// `Main`, then each parameter as "; ", its name, "=" and its value, the
// value in double quotes when it is empty or holds anything but token
// characters.
std::string JoinHeaderValue(const THeaderValue& value);
