/*
 * Renders numbers and texts for the runtime's placeholders and substitutes them in order into a
 * pattern, passing every other character through.
 */
#include "rtl/format.h"

std::string TFormatArgument::Render(int minimumDigits) const {
  if (!isNumber_) return std::string(text_);
  const bool negative = number_ < 0;
  // Negating in unsigned arithmetic gives the magnitude even for the most negative value, which
  // has no positive counterpart in int64.
  auto magnitude = negative ? 0 - static_cast<std::uint64_t>(number_) : static_cast<std::uint64_t>(number_);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (static_cast<int>(digits.size()) < minimumDigits) {
    digits.insert(0, static_cast<std::size_t>(minimumDigits) - digits.size(), '0');
  }
  // The sign goes before the padding: -5 with minimumDigits 3 gives "-005".
  return negative ? "-" + digits : digits;
}

std::string Format(std::string_view pattern, std::initializer_list<TFormatArgument> arguments) {
  std::string result;
  result.reserve(pattern.size() + 16 * arguments.size());
  auto argument = arguments.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A '%' as the pattern's last character is kept as text.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      result += pattern[i];
      continue;
    }
    std::size_t j = i + 1;
    if (pattern[j] == '%') {
      result += '%';
      i = j;
      continue;
    }
    int minimumDigits = 0;
    if (pattern[j] == '.') {
      ++j;
      while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
        minimumDigits = minimumDigits * 10 + (pattern[j] - '0');
        ++j;
      }
    }
    if (j < pattern.size() && (pattern[j] == 's' || pattern[j] == 'd')) {
      // A text argument ignores any .N, since Render returns text unpadded.
      if (argument != arguments.end()) result += (argument++)->Render(minimumDigits);
      i = j;
    } else {
      // An unknown letter after '%' keeps the '%' as text and the loop goes on from the next
      // character, so "%x" comes out unchanged.
      result += pattern[i];
    }
  }
  return result;
}
