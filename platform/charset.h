#pragma once
// Decoding of bytes named by a character-set name, as a server names the
// charset of a body.

#include <string>
#include <string_view>

namespace platform {

// Decodes `bytes` in the character set called `charsetName` (a registered
// name or alias, any letter case) into UTF-8 `text`. A byte sequence that
// the character set cannot decode becomes U+FFFD. False, with `text`
// untouched, when the name is empty or the system knows no such set.
bool DecodeCharset(std::string_view bytes, std::string_view charsetName, std::string& text);

}  // namespace platform
