#pragma once
// The value of one hexadecimal digit, for every reader of numbers and
// escapes written in hex.

namespace platform {

// 0 to 15 for `0`-`9`, `a`-`f` and `A`-`F`; -1 for any other character.
constexpr int HexDigitValue(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  return -1;
}

}  // namespace platform
